// Default options of the sanitizers for every test binary, so that ctest needs no environment.
// Leaks inside system libraries (fontconfig, the GL and X stacks, libpq's SSL set-up) are
// suppressed by the file next to this one; leaks of our own code still fail the test.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1";
}
extern "C" const char *__lsan_default_options()
{
    return "suppressions=" VK_SOURCE_DIR "/tests/support/lsan.supp:print_suppressions=0";
}
extern "C" const char *__ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
