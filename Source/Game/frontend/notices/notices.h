// The notices the main menu shows about what went wrong before: a game that
// could not be loaded, a turn file that failed its check, a network peer of another version, and content
// modules that are not installed (for the peer's game, or for the program
// itself, which then ends).
#pragma once

#include <cstdint>
#include <string>

#include "ui/widget.h"

class ModuleRequirements;

// The shared frame: an outer fill, an inner panel that holds the texts, and the
// OK button that sends 603.
class NoticeWindow : public Widget {
public:
    static constexpr int kOk = 603;

    NoticeWindow(int width, int height);
    Widget* inner = nullptr;
};

class MessageBox : public NoticeWindow {
public:
    MessageBox();
    bool handleCommand(int command) override;
};

class IncompatibleVersionsNotice : public NoticeWindow {
public:
    IncompatibleVersionsNotice(const std::string& own, const std::string& peer);
    bool handleCommand(int command) override;
};

// Why the game the player chose could not be started (a damaged saved battle,
// a file that is not a game): shown over the main menu the failed start
// returned to.
class LoadFailureNotice : public NoticeWindow {
public:
    explicit LoadFailureNotice(const std::string& reason);
    bool handleCommand(int command) override;
};

class ModuleNotice : public NoticeWindow {
public:
    // The first missing module of a set (not fatal).
    explicit ModuleNotice(const ModuleRequirements& requirements);
    // A module the program itself needs (fatal: OK ends the program).
    explicit ModuleNotice(int32_t moduleIndex);
    bool handleCommand(int command) override;

    uint8_t fatal = 0;
    // Called when a fatal notice closes; the application ends the program.
    static void (*endProgram)();

private:
    void build(const std::string& text);
};

// The notices as the application opens them over the main menu.
struct Notices {
    static void showMessageBox();
    static void showLoadFailure(const std::string& reason);
    static void showVersionMismatch(const std::string& own, const std::string& peer);
    static void showModuleMismatch(const ModuleRequirements& requirements);
    static void showModuleWarning(int32_t moduleIndex);
};
