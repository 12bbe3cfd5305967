// The game's own texts as the data build ships them, made the active text
// table while this lives (and the one found before put back after it). Made
// after the core system and gone before it: the core system deletes the
// table active when it goes.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "core/text/text_database.h"
#include "ui/text_widgets.h"

namespace fetest {

class ShippedTexts {
public:
    ShippedTexts() : saved(activeTextDatabase) {
        std::ifstream in(std::string(BROV_SOURCE_DIR) + "/tools/data/text/strings.txt", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        loaded = !text.empty() && db.loadText(text.data(), uint32_t(text.size()));
        activeTextDatabase = &db;
    }
    ~ShippedTexts() { activeTextDatabase = saved; }
    ShippedTexts(const ShippedTexts&) = delete;
    ShippedTexts& operator=(const ShippedTexts&) = delete;

    // Text n of key; empty when it is missing.
    std::string text(const char* key, int32_t n) const {
        const std::string& t = db.lookup(key, n);
        return t == db.missingText() ? std::string() : t;
    }

    bool loaded = false;

private:
    TextDatabase db;
    TextDatabase* saved;
};

// A widget fixture (Base) with the shipped texts active for each test.
template <class Base>
class WithShippedTexts : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        texts.emplace();
        ASSERT_TRUE(texts->loaded) << "the shipped texts are not readable";
    }
    void TearDown() override {
        texts.reset();
        Base::TearDown();
    }
    std::optional<ShippedTexts> texts;
};

// The words a window's text blocks show, in lower case, one blank between
// words however the lines were broken.
inline std::string wordsShownIn(const Widget& window) {
    std::string words;
    for (const Widget* w : window.children)
        if (auto* block = dynamic_cast<const TextBlock*>(w))
            for (const std::string& line : block->lines)
                for (char c : line + " ") {
                    const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
                    if (!blank) words += char(std::tolower(static_cast<unsigned char>(c)));
                    else if (!words.empty() && words.back() != ' ') words += ' ';
                }
    return words;
}

}  // namespace fetest
