// velmora-test-server DIR: serves the files under DIR on 127.0.0.1 at an
// ephemeral port, prints the port on a line of its own and serves until it
// is terminated. For the command line's end-to-end test.
#include "Velmora/Testing/LoopbackServer.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: velmora-test-server DIR\n";
        return 2;
    }
    velmora::testing::LoopbackServer server { std::filesystem::path(argv[1]) };
    std::cout << server.port() << std::endl;
    while (true)
        pause();
}
