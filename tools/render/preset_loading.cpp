/*
 * Takes a preset from a name or path to a running plug-in instance, and back to bytes. An argument
 * is first resolved to a path, then read, then its class id is compared with the module's
 * processor class, and only then should its chunks be applied, since applying does not check the
 * class itself. Saving gathers the instance's chunks under that same processor class, so the
 * result passes the check on the same module. Errors from the preset reader and encoder are
 * rethrown as RenderError.
 */
#include "tools/render/preset_loading.h"

#include "tools/render/render_error.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <algorithm>
#include <filesystem>

namespace veyra::render {

namespace {

using namespace Steinberg;

constexpr std::string_view kExtension = ".vstpreset";

// Only A to Z are folded, independent of locale; other bytes, such as those of accented UTF-8
// letters, must match exactly.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::vector<std::filesystem::path> presetFilesIn(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // A missing or unreadable folder ends the loop through `ec` and counts as having no presets.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == kExtension) files.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the same file win each time when two names
    // match.
    std::sort(files.begin(), files.end());
    return files;
}

const harness::ClassRecord& processorClass(const harness::PluginModule& module) {
    for (const auto& record : module.classes()) {
        if (record.category == kVstAudioEffectClass) return record;
    }
    throw RenderError("the plug-in module has no audio processor class");
}

}  // namespace

std::string resolvePresetPath(const std::string& argument, const std::vector<std::string>& folders) {
    std::error_code ec;
    // An existing file beats a preset of the same name. An argument with the extension or a slash
    // is returned even when no such file exists, which leaves the failure to the reading step.
    if (std::filesystem::exists(argument, ec) || argument.ends_with(kExtension) ||
        argument.find('/') != std::string::npos) {
        return argument;
    }
    // File names are tried in every folder before any preset is opened, so a file-name match in
    // the last folder beats a meta-name match in the first.
    for (const auto& folder : folders) {
        for (const auto& file : presetFilesIn(folder)) {
            if (equalIgnoringCase(file.stem().string(), argument)) return file.string();
        }
    }
    // A file may be named otherwise than the preset it holds.
    for (const auto& folder : folders) {
        for (const auto& file : presetFilesIn(folder)) {
            try {
                if (equalIgnoringCase(presets::readPresetFile(file.string()).meta.name, argument)) return file.string();
            } catch (const presets::PresetError&) {
                // Not a preset this lookup can use; the name may be elsewhere.
            }
        }
    }
    std::string searched;
    for (const auto& folder : folders) {
        searched += searched.empty() ? "" : ", ";
        searched += folder;
    }
    std::string message = "no preset named \"";
    message += argument;
    message += "\" in ";
    message += searched.empty() ? "any preset folder" : searched;
    throw RenderError(message);
}

std::string LoadedPreset::name() const {
    if (!contents.meta.name.empty()) return contents.meta.name;
    return std::filesystem::path(path).stem().string();
}

LoadedPreset readPreset(const std::string& path) {
    try {
        return {path, presets::readPresetFile(path)};
    } catch (const presets::PresetError& error) {
        throw RenderError(error.what());
    }
}

void checkPresetClass(const LoadedPreset& preset, const harness::PluginModule& module) {
    const auto& processor = processorClass(module);
    const auto& id = preset.contents.classId;
    // The id alone decides; everything below only picks the message.
    if (id == processor.cid) return;
    std::string message = preset.path;
    // An id found here belongs to this module but to another of its classes.
    for (const auto& record : module.classes()) {
        if (record.cid == id) {
            message += std::string(": wrong class id: it names \"") + record.name + "\", not the audio processor \"" +
                       processor.name + "\"";
            throw RenderError(message);
        }
    }
    // The id is unknown to the module, so the plug-in name stored in the preset tells a wrong id
    // from a foreign preset. A preset without a name is reported by its class id.
    const auto& claimed = preset.contents.meta.plugInName;
    if (claimed == processor.name) {
        message += std::string(": wrong class id ") + presets::formatClassId(id) + " for " + processor.name +
                   " (its processor is " + presets::formatClassId(processor.cid) + ")";
    } else {
        message += ": a preset of another plug-in (";
        message += claimed.empty() ? std::string("class ") + presets::formatClassId(id)
                                   : std::string("\"") + claimed + "\"";
        message += std::string("), not of ") + processor.name;
    }
    throw RenderError(message);
}

void applyPreset(harness::PluginInstance& instance, const LoadedPreset& preset) {
    const auto& contents = preset.contents;
    // The processor goes first, and || stops at its refusal, so the controller is not given a
    // chunk the processor turned down.
    if (instance.setProcessorState(contents.componentState) != kResultOk ||
        instance.setControllerComponentState(contents.componentState) != kResultOk) {
        throw RenderError(preset.path + ": the plug-in refused the preset's state");
    }
    // Comes last, so that the controller already holds the component's values when its own chunk
    // arrives.
    if (contents.hasControllerState && instance.setControllerState(contents.controllerState) != kResultOk) {
        throw RenderError(preset.path + ": the plug-in refused the preset's controller state");
    }
}

std::vector<std::uint8_t> savePreset(harness::PluginInstance& instance, const std::string& name) {
    const auto& processor = processorClass(instance.module());
    presets::PresetContents contents;
    contents.classId = processor.cid;
    auto component = instance.processorState();
    if (!component) throw RenderError("the plug-in did not give its state");
    contents.componentState = std::move(*component);
    // Controller state is optional: without it the flag keeps its default and the preset is still
    // saved.
    if (auto controller = instance.controllerState()) {
        contents.hasControllerState = true;
        contents.controllerState = std::move(*controller);
    }
    contents.meta.name = name;
    contents.meta.plugInName = processor.name;
    contents.meta.plugInCategory = processor.subCategories;
    try {
        return presets::encodePreset(contents);
    } catch (const presets::PresetError& error) {
        throw RenderError(error.what());
    }
}

}  // namespace veyra::render
