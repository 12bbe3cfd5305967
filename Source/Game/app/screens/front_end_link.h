// The game application as the front-end screens see it.
#pragma once

#include <string>

#include "frontend/front_end_host.h"

class GameApp;

// Keeps only the saved name and the campaign flag itself; the other state lives in the application
// or in globals, so the screens see changes made elsewhere on their next call.
class GameFrontEndLink final : public FrontEndHost {
public:
    explicit GameFrontEndLink(GameApp& app) : app(app) {}

    GameFiles& gameFiles() override;
    FilePath shippedScenarioFolder() override;
    uint16_t& rememberedSortChoice(SortMemory kind) override;
    void drawFrameNow() override;
    void setCursorShown(bool shown) override;
    std::string forceBackgroundName(uint32_t side) override;
    std::string forceName(const std::string& key, uint32_t number) override;
    void addModuleIcons(Widget* screen) override;
    void loadGameScreenClosed(Widget* screen) override;
    GameNames currentGameNames() override;
    void setCurrentSavedName(const std::string& name) override;
    bool campaignRuns() override;
    void setCampaignSaved(bool saved) override;
    void prepareBattleForSave() override;
    float framesPerSecondOver(uint32_t ms) override;
    void resetFrameHistory(float framesPerSecond) override;
    void startChosenGame(uint32_t playMode) override;
    // Takes 0 or 1 for a fixed side, or 2 for the local side.
    int32_t forceRowOfSide(uint32_t side) override;
    bool sideHasPassword(uint32_t side) override;
    bool verifyOrSetPassword(const std::string& typed, uint32_t side) override;
    void identityConfirmed() override;
    void identityCancelled() override;
    bool soundOn() override;
    void setSoundOn(bool on) override;
    void stopMusic() override;
    // The caller owns the listener, and destroying it ends the listening. It refers to the
    // application's session, which must outlive it.
    std::unique_ptr<PeerListener> listenForPeer() override;
    // The caller polls the returned object until it reports Connected or Failed. Destroying it
    // earlier drops the attempt; destroying it afterwards leaves the session's connection open.
    std::unique_ptr<HostConnection> connectToHost(uint32_t address, uint16_t port) override;
    JoinAddress rememberedJoin() override;
    void rememberJoin(const JoinAddress& join) override;
    OptionChoices optionChoices() override;
    void applyOptionChoices(const OptionChoices& choices) override;
    void screenSize(int32_t& width, int32_t& height) override;
    bool hasMultisampleExtension() override;
    bool atiGraphics() override;
    int32_t cameraConfiguration() override;
    void setCameraConfiguration(int32_t configuration) override;
    void reloadTextTables() override;
    void briefingClosed(uint32_t mode) override;
    void leaveBattleResults(Widget* resultsWindow) override;
    void showPlayerOptionsScreen() override;
    void abandonGame() override;
    // Points at the 91 choices inside the options record, so writes take effect there directly.
    int32_t* quickBattleSettings() override;
    // The result refers to the application's single table, which the next call updates; copy what
    // must last.
    const ForceAvailability& refreshForceAvailability(bool quickBattleRules, int32_t year, int32_t month,
                                                      uint32_t region, bool includeKind8) override;
    void reopenQuickBattleScreen(Widget* parent) override;
    // The game files own the returned stream; the caller must not delete it.
    MemoryStream* startGeneratedScenario() override;

    // The name the running game was last saved under, and whether the running
    // campaign was saved since its last battle.
    std::string savedName;
    // Starts true, so nothing counts as unsaved until setCampaignSaved(false) is called.
    bool campaignSaved = true;

private:
    // Not owned; the application must outlive this object.
    GameApp& app;
};
