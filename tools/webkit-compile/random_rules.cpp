// random-rules: prints random rule sets (RuleGrammar, the property tests'
// grammar) as one filter list, one rule a line, for webkit-compile to judge
// what velmora makes of them:
//
//   random-rules SEED SETS | velmora convert - | webkit-compile -

#include "ContentBlockerConverter/RuleGrammar.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    std::uint32_t seed = 0;
    std::size_t sets = 0;
    if (argc != 3 || std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), seed).ec != std::errc()
        || std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), sets).ec != std::errc()) {
        std::fputs("usage: random-rules SEED SETS\n", stderr);
        return 2;
    }
    velmora::testing::RuleGrammar grammar(seed);
    std::string list;
    for (std::size_t i = 0; i < sets; ++i)
        for (const std::string& rule : grammar.ruleSet())
            list.append(rule).push_back('\n');
    return std::fwrite(list.data(), 1, list.size(), stdout) == list.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
