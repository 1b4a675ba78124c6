// The data-exchange layer keeps the factory's host context in a heap slot it
// never frees (it must outlive every static destructor). Once the harness
// closes the bundle, nothing points at that slot any more and LeakSanitizer
// reports it, once per module load. It does not grow with use, so only
// allocations made while a module loads are excused; anything the
// controller or processor leaks later is still reported.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:veyra::harness::PluginModule::load\n";
}
