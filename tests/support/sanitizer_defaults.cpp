// The sanitizers' defaults, read before main. Linked into every test program as an object of its
// own, so programs with a main of their own (tests/app) get them too.
extern "C" const char* __tsan_default_options() { return ZERLIN_TSAN_OPTIONS; }
extern "C" const char* __asan_default_options() { return "detect_leaks=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }
// Qt Multimedia's PulseAudio context (audio device list) is never freed by the library at exit.
// glibc's resolver keeps a lookup thread's reply buffer until that thread's state is torn down,
// which a host lookup still in flight at exit never reaches.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\nleak:res_context_send\n"; }
