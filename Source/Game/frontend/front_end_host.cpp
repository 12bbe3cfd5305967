#include "frontend/front_end_host.h"

#include "core/text/text_database.h"
#include "ui/widget.h"

FrontEndHost* frontEndHost = nullptr;

const std::string& frontEndText(const char* key, int32_t number) {
    static const std::string none;
    return activeTextDatabase ? activeTextDatabase->lookup(key, number) : none;
}

int32_t frontEndTextCount(const char* key) { return activeTextDatabase ? activeTextDatabase->variantCount(key) : 0; }

Font* frontEndFont(int slot) { return uiFont(slot); }

std::string printableText(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) c = '?';
    }
    return out;
}
