#pragma once

// The D-Bus interfaces the editor implements on the accessibility bus, as
// introspection XML: the bus library checks every incoming call against it
// before our handlers see it.
namespace veyra::kest::atspi {

const char* introspectionXml() noexcept;

}  // namespace veyra::kest::atspi
