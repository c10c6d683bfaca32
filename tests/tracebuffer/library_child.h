// Runs test bodies in child processes that load the real libvantrel with
// dlopen, so that only those children attach to the machine's trace region
// and pay the detach pause, and the test binary itself never does.
#pragma once

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "vantrel.h"

namespace vantrel::testing {

struct LibraryApi {
    void* handle = nullptr;
    decltype(&::AddXcpCommand) AddXcpCommand = nullptr;
    decltype(&::AddComment) AddComment = nullptr;
    decltype(&::ClearBuffer) ClearBuffer = nullptr;
    decltype(&::GetXcpCommand) GetXcpCommand = nullptr;
    decltype(&::CaptureOptions) CaptureOptions = nullptr;

    // Loading the library attaches this process to the trace region.
    bool load() {
        handle = dlopen(VANTREL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return false;
        AddXcpCommand = reinterpret_cast<decltype(AddXcpCommand)>(dlsym(handle, "AddXcpCommand"));
        AddComment = reinterpret_cast<decltype(AddComment)>(dlsym(handle, "AddComment"));
        ClearBuffer = reinterpret_cast<decltype(ClearBuffer)>(dlsym(handle, "ClearBuffer"));
        GetXcpCommand = reinterpret_cast<decltype(GetXcpCommand)>(dlsym(handle, "GetXcpCommand"));
        CaptureOptions =
            reinterpret_cast<decltype(CaptureOptions)>(dlsym(handle, "CaptureOptions"));
        return AddXcpCommand && AddComment && ClearBuffer && GetXcpCommand && CaptureOptions;
    }
    // Unloading detaches.
    void unload() {
        dlclose(handle);
        handle = nullptr;
    }
};

// Forks, loads the library in the child, runs body(api) there with the usual
// gtest assertions, unloads, and reports the child's failures through its
// exit status. A forked child ends with _exit so it never runs the parent's
// destructors.
template <typename Body>
void runWithLibraryInChild(Body body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        LibraryApi api;
        if (!api.load()) {
            ADD_FAILURE() << "cannot load " << VANTREL_LIBRARY_PATH << ": " << dlerror();
        } else {
            body(api);
            if (api.handle != nullptr)
                api.unload();
        }
        std::fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "child died with signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the child's failures are printed above";
}

}  // namespace vantrel::testing
