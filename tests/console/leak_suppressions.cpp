// Leak checking of the console tests under AddressSanitizer: Qt's offscreen platform keeps
// the screen it creates with the application object until after leak checking runs. The
// suppression names the platform's creation frame, which only full allocation stacks show.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:QGuiApplicationPrivate::createPlatformIntegration\n";
}
