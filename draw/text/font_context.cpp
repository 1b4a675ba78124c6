#include "draw/text/font_context.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <array>
#include <filesystem>
#include <optional>

namespace veyra::draw::detail {

namespace {

constexpr std::array<const char*, 3> kFaces = {"OpenSans-Regular.ttf", "OpenSans-Bold.ttf",
                                               "OpenSans-Light.ttf"};

// One per loaded copy of the module; its map lives until the module goes.
struct FontState {
    std::mutex mutex;
    std::optional<std::string> directory;
    PangoFontMap* map = nullptr;
    bool bundled = false;

    ~FontState() {
        if (map != nullptr) g_object_unref(map);
    }
};

FontState& state() {
    static FontState s;
    return s;
}

// A private configuration that knows only the bundled faces, so fonts the
// user has installed (or removed) never change how the plug-in looks.
PangoFontMap* bundledMap(const std::filesystem::path& directory) {
    std::error_code ec;
    for (const char* face : kFaces)
        if (!std::filesystem::is_regular_file(directory / face, ec)) return nullptr;

    FcConfig* config = FcConfigCreate();
    if (config == nullptr) return nullptr;
    bool loaded = true;
    for (const char* face : kFaces) {
        const std::string file = (directory / face).string();
        loaded = loaded &&
                 FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()));
    }
    PangoFontMap* map = nullptr;
    if (loaded) {
        map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        if (map != nullptr) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
    }
    FcConfigDestroy(config);  // the map keeps its own reference
    return map;
}

void anchor() {}

// <folder of the shared object holding this code>/../Resources/fonts, which
// is Contents/Resources/fonts inside the plug-in bundle.
std::optional<std::filesystem::path> moduleFontDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&anchor), &info) == 0 || info.dli_fname == nullptr)
        return std::nullopt;
    std::error_code ec;
    std::filesystem::path module = std::filesystem::absolute(info.dli_fname, ec);
    if (ec) return std::nullopt;
    return module.parent_path() / ".." / "Resources" / "fonts";
}

// Pango keeps a worker thread and registers its types with GObject, which
// is never unloaded; if the host unloads the plug-in and the text libraries
// went with it, that thread and those types would point into unmapped code.
// So once text is used, the libraries stay for the life of the process
// (a dlopen that only adds the no-delete flag to what is already loaded).
void pinTextLibraries() {
    void* const entries[] = {
        reinterpret_cast<void*>(&pango_layout_new),
        reinterpret_cast<void*>(&pango_cairo_update_context),
        reinterpret_cast<void*>(&pango_fc_font_map_set_config),
        reinterpret_cast<void*>(&FcConfigCreate),
        reinterpret_cast<void*>(&cairo_create),
    };
    for (void* entry : entries) {
        Dl_info info{};
        if (dladdr(entry, &info) == 0 || info.dli_fname == nullptr) continue;
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

void build(FontState& s) {
    static std::once_flag pinned;
    std::call_once(pinned, pinTextLibraries);
    if (s.directory) s.map = bundledMap(*s.directory);
    if (s.map == nullptr) {
        if (auto dir = moduleFontDirectory()) s.map = bundledMap(*dir);
    }
    s.bundled = s.map != nullptr;
    if (s.map == nullptr) s.map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
}

}  // namespace

FontAccess::FontAccess() : lock_(state().mutex) {
    FontState& s = state();
    if (s.map == nullptr) build(s);
    map_ = s.map;
    bundled_ = s.bundled;
}

void FontAccess::setDirectory(const std::string& directory) {
    FontState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.directory = directory;
    if (s.map != nullptr) g_object_unref(s.map);
    s.map = nullptr;
    s.bundled = false;
}

ResolvedFont resolveFont(const PangoFontDescription* description) {
    ResolvedFont out;
    if (description == nullptr) return out;
    FontAccess access;
    if (access.map() == nullptr) return out;
    PangoContext* context = pango_font_map_create_context(access.map());
    PangoFont* font = pango_font_map_load_font(access.map(), context, description);
    if (font != nullptr) {
        PangoFontDescription* actual = pango_font_describe(font);
        const char* family = pango_font_description_get_family(actual);
        out.family = family != nullptr ? family : "";
        out.weight = pango_font_description_get_weight(actual);
        pango_font_description_free(actual);
        g_object_unref(font);
    }
    g_object_unref(context);
    return out;
}

}  // namespace veyra::draw::detail
