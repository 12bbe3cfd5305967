/*
 * Tracks the open editor through one global pointer: a newer editor takes it over, and an older
 * one's destructor then leaves it alone.
 */
#include "editor/scenario_editor.h"

ScenarioEditor* scenarioEditor = nullptr;

ScenarioEditor::ScenarioEditor(SideSettings* side, FilePath* file) : purchaseSide(side), purchaseFile(file) {
    scenarioEditor = this;
}

ScenarioEditor::~ScenarioEditor() {
    if (scenarioEditor == this) scenarioEditor = nullptr;
}

// The editor's screens come with the editor subsystem.
void ScenarioEditor::setPreview(bool) {}
void ScenarioEditor::screenEdge(int32_t, int32_t) {}
bool ScenarioEditor::keyPressed(int32_t, bool, bool) { return false; }
