// Every text the front-end screens name by key and number is in the shipped
// text table: a missing one shows as a row of blanks on the screen. The prompts
// built from several texts read as whole sentences.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "battleview/panels/info_windows.h"
#include "frontend/front_end_test_support.h"
#include "frontend/notices/notices.h"
#include "frontend/options/hotkeys_screen.h"
#include "frontend/shipped_texts.h"

namespace {

class ShippedFrontEndTexts : public fetest::WithShippedTexts<fetest::HostedUiFixture> {};

struct NamedText {
    std::string key;
    int32_t number;
    std::string where;
};

// The literal (key, number) pairs the screens ask for.
std::vector<NamedText> textsNamedBySources() {
    std::vector<NamedText> named;
    const std::regex call(R"re((?:frontEndText|hudText)\(\s*"([^"]+)",\s*(\d+)\s*\))re");
    const std::filesystem::path sources = std::filesystem::path(BROV_SOURCE_DIR) / "Source/Game/frontend";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
        if (entry.path().extension() != ".cpp") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m)
            named.push_back({(*m)[1].str(), std::stoi((*m)[2].str()), entry.path().filename().string()});
    }
    return named;
}

TEST_F(ShippedFrontEndTexts, EveryTextAScreenNamesIsShipped) {
    const std::vector<NamedText> named = textsNamedBySources();
    ASSERT_GT(named.size(), 50u) << "the screens' sources were not found";
    for (const NamedText& t : named)
        EXPECT_FALSE(texts->text(t.key.c_str(), t.number).empty())
            << '"' << t.key << "\" " << t.number << " named in " << t.where;
}

// The key prompt of the command-binding screen: text 1, the seconds left, text 2.
TEST_F(ShippedFrontEndTexts, TheKeyPromptAsksForAKeyWithTheSecondsLeft) {
    auto* screen = new HotkeysScreen(root);
    screen->mouseEvent(kMouseLeftDown, 400, 600 - 15 + 6, 0);
    auto* prompt = dynamic_cast<KeyCaptureWindow*>(core->topWindow());
    ASSERT_NE(prompt, nullptr);
    const std::string shown = fetest::wordsShownIn(*prompt);
    for (const char* words : {"press the key to bind", "within 5 seconds."})
        EXPECT_NE(shown.find(words), std::string::npos) << shown;
    prompt->handleCommand(323);
    EXPECT_EQ(keyCaptureActive, 0) << "cancel ends the capture";
    screen->close();
}

TEST_F(ShippedFrontEndTexts, TheFatalModuleNoticeNamesTheMissingModule) {
    auto* notice = new ModuleNotice(1);
    const std::string shown = fetest::wordsShownIn(*notice->inner);
    EXPECT_NE(shown.find("cannot start without"), std::string::npos) << shown;
    EXPECT_NE(shown.find("is not installed."), std::string::npos) << shown;
    notice->close();
}

}  // namespace
