// Fontconfig keeps memory that LeakSanitizer reports as lost: the system
// configuration it loads on first use, and the private configuration a Pango
// font map holds but never releases when the map is finalised (Pango 1.50).
// Neither grows with use. Link this object library into any test executable
// that sets text, so the sanitizer run reports only our own leaks.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
