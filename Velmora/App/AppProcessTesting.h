#pragma once
// What the tests that run velmora-app as a process of its own share: the
// shipped catalogues with their addresses on the loopback, and a session bus
// of the test's own. Included by the *_test.cpp files here only.
//
//   int main(int argc, char** argv)
//   {
//       velmora::testing::enterPrivateSession(argc, argv); // runs again under dbus-run-session
//       ::testing::InitGoogleTest(&argc, argv);
//       int status = RUN_ALL_TESTS();
//       velmora::testing::leavePrivateSession();
//       return status;
//   }

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace velmora::testing {

// Writes the shipped catalogue documents (VELMORA_CATALOGUES_DIR) into
// `folder`, each address of `served` replaced by where it is served and
// every other one on a closed loopback port, so that no list is fetched from
// the internet and the others fail at once.
inline void writeLoopbackCatalogues(const std::filesystem::path& folder,
    const std::vector<std::pair<std::string, std::string>>& served)
{
    std::filesystem::create_directories(folder);
    for (const char* name : { "safari_rule_list.json", "region_rule_list.json" }) {
        std::ifstream in(std::filesystem::path(VELMORA_CATALOGUES_DIR) / name);
        std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const auto& [address, there] : served) {
            if (auto at = document.find("\"" + address + "\""); at != std::string::npos)
                document.replace(at + 1, address.size(), there);
        }
        for (std::size_t at = 0; (at = document.find("\"https://", at)) != std::string::npos; ++at)
            document.replace(at, 9, "\"http://127.0.0.1:9/");
        std::ofstream(folder / name) << document;
    }
}

// The app takes its application id's name on the session bus, and with it
// its accessibility bus, whose path lies under the runtime folder: another
// app of that id, or another session on this machine or display, would
// take its place. Unless it already does (or only lists its tests), the
// program runs itself again in a session of its own (dbus-run-session with a
// private runtime folder); this call then does not return.
inline void enterPrivateSession(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--gtest_list_tests"))
            return;
    }
    if (g_getenv("VELMORA_PRIVATE_SESSION"))
        return;
    char* runtime = g_dir_make_tmp("velmora-session-XXXXXX", nullptr);
    if (!runtime) {
        std::fprintf(stderr, "no private runtime folder\n");
        std::exit(1);
    }
    g_setenv("XDG_RUNTIME_DIR", runtime, TRUE);
    g_setenv("VELMORA_PRIVATE_SESSION", runtime, TRUE);
    g_unsetenv("AT_SPI_BUS_ADDRESS");
    g_free(runtime);
    std::vector<char*> args { const_cast<char*>("dbus-run-session"), const_cast<char*>("--") };
    args.insert(args.end(), argv, argv + argc);
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::perror("dbus-run-session");
    std::exit(1);
}

// Removes the private runtime folder, once the tests have run.
inline void leavePrivateSession()
{
    if (const char* runtime = g_getenv("VELMORA_PRIVATE_SESSION")) {
        std::error_code ignored;
        std::filesystem::remove_all(runtime, ignored);
    }
}

} // namespace velmora::testing
