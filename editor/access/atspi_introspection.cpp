/*
 * Supplies the single XML description of the D-Bus interfaces that the accessibility objects
 * offer. AtspiService::connect() parses it into a GDBusNodeInfo, and the interface descriptions
 * handed to the bus library are then looked up in that parse: the cache's when it is registered,
 * those of the accessible objects whenever introspect() answers. The text and the handlers in
 * atspi_service.cpp form one contract, so a method, argument type or property changed here needs
 * the same change where the arguments are unpacked or the reply is built. Object paths are left
 * out because elements come and go at run time.
 */
#include "editor/access/atspi_introspection.h"

namespace veyra::kest::atspi {

// The result points to a string literal, so it lives as long as the program, must not be freed,
// and needs no set-up before the call. connect() returns null when the text does not parse, so one
// slip in the markup takes away the whole accessibility service, not just the interface it is in.
// registerObjects() and interfacesOf() look interfaces up by name, and an undeclared name comes
// back as null, so an interface has to be declared here before the service may list it for an
// object.
const char* introspectionXml() noexcept {
    // Types are D-Bus signatures, and a reply is a tuple of the out arguments. GetExtents has one
    // out argument of type (iiii), so its handler builds ((iiii)); GetPosition has two of type i
    // and is answered with (ii). The readwrite properties are Id and CurrentValue, the same two
    // that setProperty() has branches for. The long cache item type appears in both GetItems and
    // AddAccessible and must match the order in which cacheItem() adds its fields. Being a raw
    // literal, the text needs no escapes for its quotes and line breaks.
    return R"XML(<node>
  <interface name="org.a11y.atspi.Accessible">
    <property name="Name" type="s" access="read"/>
    <property name="Description" type="s" access="read"/>
    <property name="Parent" type="(so)" access="read"/>
    <property name="ChildCount" type="i" access="read"/>
    <property name="Locale" type="s" access="read"/>
    <property name="AccessibleId" type="s" access="read"/>
    <property name="HelpText" type="s" access="read"/>
    <method name="GetChildAtIndex">
      <arg direction="in" name="index" type="i"/>
      <arg direction="out" type="(so)"/>
    </method>
    <method name="GetChildren">
      <arg direction="out" type="a(so)"/>
    </method>
    <method name="GetIndexInParent">
      <arg direction="out" type="i"/>
    </method>
    <method name="GetRelationSet">
      <arg direction="out" type="a(ua(so))"/>
    </method>
    <method name="GetRole">
      <arg direction="out" type="u"/>
    </method>
    <method name="GetRoleName">
      <arg direction="out" type="s"/>
    </method>
    <method name="GetLocalizedRoleName">
      <arg direction="out" type="s"/>
    </method>
    <method name="GetState">
      <arg direction="out" type="au"/>
    </method>
    <method name="GetAttributes">
      <arg direction="out" type="a{ss}"/>
    </method>
    <method name="GetApplication">
      <arg direction="out" type="(so)"/>
    </method>
    <method name="GetInterfaces">
      <arg direction="out" type="as"/>
    </method>
  </interface>
  <interface name="org.a11y.atspi.Application">
    <property name="ToolkitName" type="s" access="read"/>
    <property name="Version" type="s" access="read"/>
    <property name="AtspiVersion" type="s" access="read"/>
    <property name="Id" type="i" access="readwrite"/>
    <method name="GetLocale">
      <arg direction="in" name="lctype" type="u"/>
      <arg direction="out" type="s"/>
    </method>
    <method name="GetApplicationBusAddress">
      <arg direction="out" type="s"/>
    </method>
  </interface>
  <interface name="org.a11y.atspi.Component">
    <method name="Contains">
      <arg direction="in" name="x" type="i"/>
      <arg direction="in" name="y" type="i"/>
      <arg direction="in" name="coord_type" type="u"/>
      <arg direction="out" type="b"/>
    </method>
    <method name="GetAccessibleAtPoint">
      <arg direction="in" name="x" type="i"/>
      <arg direction="in" name="y" type="i"/>
      <arg direction="in" name="coord_type" type="u"/>
      <arg direction="out" type="(so)"/>
    </method>
    <method name="GetExtents">
      <arg direction="in" name="coord_type" type="u"/>
      <arg direction="out" type="(iiii)"/>
    </method>
    <method name="GetPosition">
      <arg direction="in" name="coord_type" type="u"/>
      <arg direction="out" name="x" type="i"/>
      <arg direction="out" name="y" type="i"/>
    </method>
    <method name="GetSize">
      <arg direction="out" name="width" type="i"/>
      <arg direction="out" name="height" type="i"/>
    </method>
    <method name="GetLayer">
      <arg direction="out" type="u"/>
    </method>
    <method name="GetMDIZOrder">
      <arg direction="out" type="n"/>
    </method>
    <method name="GrabFocus">
      <arg direction="out" type="b"/>
    </method>
    <method name="GetAlpha">
      <arg direction="out" type="d"/>
    </method>
    <method name="SetExtents">
      <arg direction="in" name="x" type="i"/>
      <arg direction="in" name="y" type="i"/>
      <arg direction="in" name="width" type="i"/>
      <arg direction="in" name="height" type="i"/>
      <arg direction="in" name="coord_type" type="u"/>
      <arg direction="out" type="b"/>
    </method>
    <method name="SetPosition">
      <arg direction="in" name="x" type="i"/>
      <arg direction="in" name="y" type="i"/>
      <arg direction="in" name="coord_type" type="u"/>
      <arg direction="out" type="b"/>
    </method>
    <method name="SetSize">
      <arg direction="in" name="width" type="i"/>
      <arg direction="in" name="height" type="i"/>
      <arg direction="out" type="b"/>
    </method>
    <method name="ScrollTo">
      <arg direction="in" name="type" type="u"/>
      <arg direction="out" type="b"/>
    </method>
    <method name="ScrollToPoint">
      <arg direction="in" name="type" type="u"/>
      <arg direction="in" name="x" type="i"/>
      <arg direction="in" name="y" type="i"/>
      <arg direction="out" type="b"/>
    </method>
  </interface>
  <interface name="org.a11y.atspi.Action">
    <property name="NActions" type="i" access="read"/>
    <method name="GetDescription">
      <arg direction="in" name="index" type="i"/>
      <arg direction="out" type="s"/>
    </method>
    <method name="GetName">
      <arg direction="in" name="index" type="i"/>
      <arg direction="out" type="s"/>
    </method>
    <method name="GetLocalizedName">
      <arg direction="in" name="index" type="i"/>
      <arg direction="out" type="s"/>
    </method>
    <method name="GetKeyBinding">
      <arg direction="in" name="index" type="i"/>
      <arg direction="out" type="s"/>
    </method>
    <method name="GetActions">
      <arg direction="out" type="a(sss)"/>
    </method>
    <method name="DoAction">
      <arg direction="in" name="index" type="i"/>
      <arg direction="out" type="b"/>
    </method>
  </interface>
  <interface name="org.a11y.atspi.Value">
    <property name="MinimumValue" type="d" access="read"/>
    <property name="MaximumValue" type="d" access="read"/>
    <property name="MinimumIncrement" type="d" access="read"/>
    <property name="CurrentValue" type="d" access="readwrite"/>
    <property name="Text" type="s" access="read"/>
  </interface>
  <interface name="org.a11y.atspi.Socket">
    <method name="Embedded">
      <arg direction="in" name="path" type="s"/>
    </method>
  </interface>
  <interface name="org.a11y.atspi.Cache">
    <method name="GetItems">
      <arg direction="out" type="a((so)(so)(so)iiassusau)"/>
    </method>
    <signal name="AddAccessible">
      <arg name="nodeAdded" type="((so)(so)(so)iiassusau)"/>
    </signal>
    <signal name="RemoveAccessible">
      <arg name="nodeRemoved" type="(so)"/>
    </signal>
  </interface>
</node>
)XML";
}

}  // namespace veyra::kest::atspi
