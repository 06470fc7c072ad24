#pragma once

#include <clocale>
#include <string>

namespace ovilar::test {

// While it lives, the C library (and so the database engine in this process) writes its messages
// in German, as on a club PC. available() is false where the German locale is not installed.
class GermanMessages {
public:
    GermanMessages() {
        const char* current = std::setlocale(LC_MESSAGES, nullptr);
        previous_ = current ? current : "C";
        available_ = std::setlocale(LC_MESSAGES, "de_DE.UTF-8") != nullptr;
    }
    ~GermanMessages() { std::setlocale(LC_MESSAGES, previous_.c_str()); }
    GermanMessages(const GermanMessages&) = delete;
    GermanMessages& operator=(const GermanMessages&) = delete;

    bool available() const { return available_; }

private:
    std::string previous_;
    bool available_ = false;
};

}  // namespace ovilar::test
