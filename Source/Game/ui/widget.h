#pragma once
// The widget tree: the base of every window, panel, screen and control, and of
// the 3D battle view. The root covers the screen; its children form the window
// stack (child 0 the base screen, the last child the topmost window, which alone
// takes input). Coordinates are absolute screen pixels, origin lower-left, y up.
//
// Ownership: a parent owns its children. A widget is made with `new` and given
// its parent (or the root) at construction; deleting a widget deletes its
// children, and a closed widget is deleted by the core system during the next
// frame. This is the one place where raw owning pointers are the rule: the tree
// is linked both ways and widgets leave it as they go.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/mouse_event.h"

class Image;
class Stream;
class Font;
class Widget;

// Mouse event codes (kMouseMove ... kMouseRightOutside) are those of ui/mouse_event.h.

// The few things the toolkit needs from the game application and the battle
// view. The game application fills them at start-up; every entry may stay null
// (no fonts, nothing to reset), which is how the toolkit runs in tests.
struct UiHooks {
    // The application's font table by slot; null for a missing slot.
    Font* (*font)(int slot) = nullptr;
    // Clears the camera controller's mouse-drag flags, so that a click on a
    // button never starts a camera drag.
    void (*clearCameraDrag)() = nullptr;
    // Called when a framed popup menu closes (chosen from or dismissed; it is
    // deleted with the closed widgets of the next frame): the game application
    // forgets the menu if it holds it and, while a battle exists, ends the
    // interaction that opened it (mode 0).
    void (*framedPopupClosed)(Widget* menu) = nullptr;
};

// What a button does with the camera on a press: a left press, a double click
// or a right press clears the camera's drag flags (the battle's handler saw the
// press first, and would take the next pointer movement for a drag).
void clearCameraDragOnPress(int code);
extern UiHooks uiHooks;

// Font of the application's font table (null when the slot is empty, 37 "no font").
Font* uiFont(int slot);

class Widget {
public:
    // Placement: a negative width or height takes the parent's; a negative x or
    // y centres the widget in its parent; otherwise x and y are relative to the
    // parent's corner. With clampToParent the widget is kept inside the parent.
    // The first widget ever constructed becomes the root; later widgets without
    // a parent become new windows on top of the root's stack.
    Widget(Widget* parent, int x, int y, int width, int height, bool alwaysRedraw,
           bool is2D, bool clampToParent);

    // Virtual operations, in slot order.
    virtual void setVisible(bool visible);
    virtual void setEnabled(bool enabled);
    virtual void drawScenePass(int pass);
    virtual void draw();
    virtual void applyFog(bool reduced);
    virtual void mouseEvent(int code, int x, int y, int captureState);
    virtual void invalidated();
    virtual void onTimer();
    virtual bool handleCommand(int command);
    virtual void sendCommand(int command);
    virtual ~Widget();

    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    // The root widget (null before the first widget is built or after the root
    // was deleted).
    static Widget* root();

    // Tree and geometry.
    void addChild(Widget* widget);
    void removeChild(Widget* child);
    void setParent(Widget* newParent);  // null means the root
    bool contains(const Widget* widget) const;
    bool isTopWindow() const;
    int windowIndex() const;  // 999999 when not attached to the root's tree
    void moveTo(int newX, int newY);  // relative to the parent's corner
    void moveBy(int dx, int dy);

    // State.
    bool isShown() const;
    bool isInteractive() const;
    void setCapturesMouse(bool on = true);
    void setRedrawViaParent(bool on = true);
    Widget* redrawTarget();
    // Other names under which callers know the two operations above.
    void setPassEventsToParent(bool on = true) { setRedrawViaParent(on); }
    Widget* eventTarget() { return redrawTarget(); }

    // Background.
    void setFillBackground(bool on);
    void setBackgroundColor(float r, float g, float b);
    void setBackgroundColor(const float rgb[3]);
    void setBackground(const std::string& name, int textureMode = 1, bool atOrigin = false);
    void setBackgroundFromStream(int size, Stream& stream, int textureMode, bool atOrigin);
    void setBackgroundImage(Image* image, bool atOrigin);
    void setSharedBackgroundImage(Image* image, bool atOrigin = false);

    // Redraw.
    void markDirty();
    void invalidate();
    void drawTree(bool force);
    void begin2D();
    void begin3D();

    // Closing: hidden at once, deleted by the core system during the next frame.
    void close();
    void closeChildren();
    void deleteClosedChildren();

    // Timers: 0 none, positive a period in ms, negative every tick.
    void setTimer(int ms);
    void markTimerPath();
    void tickTimers();

    // Mouse: dispatchMouse takes absolute coordinates and answers the widget that
    // took the event; deliverMouse calls mouseEvent with relative coordinates.
    Widget* dispatchMouse(int code, int mx, int my, Widget* captured);
    void deliverMouse(int code, int mx, int my, int captureState);

    // Fields, in order.
    Widget* parent = nullptr;
    int32_t timerPeriodMs = 0;
    uint32_t timerLastMs = 0;
    int16_t x = 0, y = 0;
    int16_t width = 0, height = 0;
    uint8_t drawnCount = 0;
    uint8_t hasTimers = 0;
    uint8_t closed = 0;
    uint8_t destroying = 0;
    uint8_t childrenIgnoreMouse = 0;
    uint8_t capturesMouse = 0;
    uint8_t visible = 1;
    uint8_t enabled = 1;
    uint8_t is2D = 0;
    uint8_t alwaysRedraw = 0;
    uint8_t fillBackground = 0;
    uint8_t redrawViaParent = 0;
    uint8_t backgroundShared = 0;
    uint8_t backgroundAtOrigin = 0;
    float backgroundColor[3] = {0, 0, 0};
    float alpha = 1.0f;
    Image* background = nullptr;
    std::vector<Widget*> children;

private:
    void detachFromParent();
    void dropOwnedBackground();
    bool attachedToRoot() const;
};

// Sets a 2D viewport over the given absolute rectangle the way Widget::begin2D
// does for a widget's own rectangle (orthographic, one unit per pixel).
void beginViewport2D(int x, int y, int width, int height);

// Wall clock (ms) the toolkit's timers compare against: the core system's
// clock when one exists.
uint32_t widgetNowMs();

// Size of the screen the toolkit lays out against: the core system's, else the
// root widget's (0 without either).
int widgetScreenWidth();
int widgetScreenHeight();
