/*
 * Looks for "dark" as a whole word of a theme name, in any ASCII case: "Blue-Dark" matches,
 * "darkula" does not.
 */
#include "shell.h"

namespace shell {

bool theme_name_is_dark(std::string_view name) {
    std::string word;
    // The extra step past the end closes the last word.
    for (size_t i = 0; i <= name.size(); ++i) {
        const char c = i < name.size() ? name[i] : '\0';
        if (c >= 'A' && c <= 'Z') {
            word += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (i < name.size() && (c & 0x80))) {
            word += c;
        } else {
            if (word == "dark") return true;
            word.clear();
        }
    }
    return false;
}

}  // namespace shell
