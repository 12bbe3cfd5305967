// The scenario editor: exists while the editor is open. Only what the game
// application calls is declared so far.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FilePath;
struct SideSettings;

class ScenarioEditor {
public:
    // With two nulls the editor; with a side's settings (and a file) that side's
    // force purchase. Publishes itself in `scenarioEditor`.
    ScenarioEditor(SideSettings* side, FilePath* file);
    ~ScenarioEditor();
    ScenarioEditor(const ScenarioEditor&) = delete;
    ScenarioEditor& operator=(const ScenarioEditor&) = delete;

    void setPreview(bool on);
    void screenEdge(int32_t edge, int32_t position);
    bool keyPressed(int32_t key, bool numpad, bool repeat);

    // The scenario's own resource variant tags.
    std::vector<std::string> tagList;
    // The purchase's side settings and file (null for the plain editor).
    SideSettings* purchaseSide = nullptr;
    FilePath* purchaseFile = nullptr;
};

extern ScenarioEditor* scenarioEditor;
