// Under LeakSanitizer: fontconfig keeps its configuration, and the private one
// a Pango font map holds, for the life of the process; the plug-in's drawing
// kit loads both when the editor first sets text. Neither grows with use, so
// the sanitizer run reports only leaks of ours. Without a sanitizer nothing
// calls this.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
