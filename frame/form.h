// frame::Form is the base of every window of both programs. Each window class
// (TForm1, TForm2, TComplete, ...) derives from Form and from the Ui class that
// uic generates from the window's .ui file, calls setupUi(this) in its
// constructor, and is created with Application::CreateForm.
//
// How a window's .ui file stores its layout (all positions and sizes in pixels
// as designed at 96 pixels per inch; Qt's own high-DPI scaling turns them into
// device pixels on other screens, fonts included):
//
//  - Window position and size: the dynamic property `outerGeometry` (a rect) on
//    the top widget holds the window's outer position and size, frame and title
//    bar included. Form moves the frame to that position and makes the client
//    area the outer size less the frame the layouts were designed with
//    (designFrameMargins(): 4 pixels on each side, 19 more for the title bar),
//    so every control placed inside the designed client area stays visible.
//    The top widget's own `geometry` is ignored.
//  - Controls: absolute `geometry` relative to the parent's client area, no
//    layouts. Controls are created in document order; a later one is drawn above
//    an earlier one where they overlap.
//  - Fonts: family, bold and italic in the standard `font` property; the height
//    in the dynamic property `fontHeight` (an int). A negative height is the
//    character height in pixels (-11 gives an 11-pixel font), a positive one is
//    in points. Set it on the top widget for the window font (the children
//    inherit what they do not set themselves) and on any control whose font
//    height differs.
//  - Colours: the dynamic property `fontColor` on a label or button, either a
//    colour name of the platform (clBlack, clMaroon, clWindowText, clBtnFace)
//    or a colour value (#rrggbb, or a `color` element).
//  - Labels: the dynamic property `autoSize` (bool) makes a label take the size
//    of its text, keeping its top-left corner (a word-wrapped label keeps its
//    width and takes the height it needs). Call Form::autoSizeLabel after
//    changing such a label's text at run time.
//  - Buttons with a picture: a QPushButton with the dynamic property `glyph`
//    naming a two-image glyph bitmap in the resources (see glyph.h); the
//    picture stands left of the caption and the pair is centred.
//  - Captions: "&" marks the mnemonic, as Qt does (Alt+key clicks a button).
//  - Tab order: the standard `tabstops` element, in the window's order.
//  - Handlers: the standard `connections` element binds each control's signal
//    to the slot named as in the window's description (e.g. clicked() ->
//    four_sideClick()); the slots are public slots of the window class, and the
//    target builds its .ui files with `--connections string` (AUTOUIC_OPTIONS).
//  - Window icon and caption: the standard `windowIcon` and `windowTitle`.
//    uic drops a caption made only of blanks, so write blanks as &#32;. On X11
//    an empty caption shows the program's name in the title bar.
//
// The layout is applied once, by CreateForm right after construction (or, for a
// window made otherwise, when it is first shown); see applyStoredLayout().
#pragma once

#include <QMargins>
#include <QWidget>

class QEventLoop;
class QLabel;

namespace frame {

class Form : public QWidget {
    Q_OBJECT

public:
    static constexpr int mrNone = 0;
    static constexpr int mrCancel = 2;

    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    // Shows the window, disables the program's other windows, and processes
    // events until the modal result is set or the application is terminating;
    // then hides the window, makes the previously active window active again
    // and returns the modal result (cancel when terminating). The others are
    // disabled the way Qt does it for an application-modal window: they take
    // no input and cannot be activated, but are not drawn greyed out.
    int ShowModal();

    // On a window shown modally: sets the modal result to cancel, which ends
    // ShowModal. On the main window: posts the quit request, so the program
    // ends after the calling handler has run to its end. Otherwise: hides it.
    // The title-bar close button does the same.
    void Close();

    int modalResult() const { return modalResult_; }
    // A non-zero result ends the modal display.
    void setModalResult(int result);
    bool isShownModally() const { return modalLoop_ != nullptr; }

    // Applies the stored-layout convention above to this window and its
    // controls; does nothing the second time.
    void applyStoredLayout();

    // The frame that the stored outer sizes include.
    static QMargins designFrameMargins();

    // Sizes a label with the `autoSize` property to its current text.
    static void autoSizeLabel(QLabel* label);

protected:
    void closeEvent(QCloseEvent* event) override;

public:
    // Applies the stored layout before the window is first shown.
    void setVisible(bool visible) override;

private:
    friend class Application;

    int modalResult_ = mrNone;
    QEventLoop* modalLoop_ = nullptr;
    bool layoutApplied_ = false;
};

}  // namespace frame
