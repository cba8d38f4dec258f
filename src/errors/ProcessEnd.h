#pragma once

// How a program of this project ends once everything of its own is closed and its output is
// written (the test binaries, vk_headless): on Linux as every program does, so that static
// destructors and the leak check of the sanitizer builds still run; on Windows at once, after the
// output is flushed. There a process that used Qt's threads does not always come to its end: the
// static destructor of libstdc++'s thread-exit key (std::__cxa_thread_atexit, which Qt6Core's
// thread_local objects use) calls pthread_key_delete in libstdc++'s DLL_PROCESS_DETACH and waits
// there for winpthreads' key lock without end (seen under Wine, docs/windows.md). Nothing of the
// program's own runs in those DLL ends, so nothing is lost by leaving them out.
// Answers exitCode (on Linux, for main to return it).
int endProcess(int exitCode);
