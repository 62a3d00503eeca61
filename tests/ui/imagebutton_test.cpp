// The picture button from the keyboard and for assistive technology: focus
// with Tab, Space and Enter, the focus mark over an unchanged face, and the
// button a screen reader sees.
#include "ui/imagebutton.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Checks the picture button from the keyboard, the mouse and accessibility, in an active window
// holding a text box and two buttons. face builds a 60 x 21 face with a blue middle, so a drawn
// focus mark can be told apart from the picture. Spies counts the pressed, released and clicked
// signals in that order, and each test compares those counts after keys, clicks or accessible
// actions. The text box starts with the focus, so Tab and a mouse click can show where the focus
// goes.
QPixmap face(QColor colour)
{
    QPixmap pixmap(60, 21);
    pixmap.fill(colour);
    QPainter p(&pixmap);
    p.fillRect(20, 5, 20, 11, Qt::blue);
    return pixmap;
}

// A window with a text box and two picture buttons, active, so that focus
// and keys behave as on the desktop.
class ImageButtonTest : public ::testing::Test
{
protected:
    // Focus and key handling need a shown, active window, so SetUp waits for activation and puts
    // the focus in the text box before each test.
    void SetUp() override
    {
        window.resize(200, 120);
        text = new QLineEdit(&window);
        text->setGeometry(0, 0, 100, 20);
        first = new ImageButton(&window);
        first->setGeometry(10, 30, 60, 21);
        first->setFace(face(QColor(200, 200, 200)));
        // The first button has only a tooltip and the second an accessible name; the screen-reader
        // test reads each as its name.
        first->setToolTip(QStringLiteral("first page"));
        second = new ImageButton(&window);
        second->setGeometry(10, 60, 60, 21);
        second->setFace(face(QColor(40, 40, 40)));
        second->setAccessibleName(QStringLiteral("CONNECT"));
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        text->setFocus();
        ASSERT_TRUE(text->hasFocus());
    }

    struct Spies
    {
        explicit Spies(ImageButton *b)
            : pressed(b, &ImageButton::pressed), released(b, &ImageButton::released),
              clicked(b, &ImageButton::clicked)
        {
        }
        QList<int> counts() const
        {
            return {int(pressed.count()), int(released.count()), int(clicked.count())};
        }
        QSignalSpy pressed;
        QSignalSpy released;
        QSignalSpy clicked;
    };

    QWidget window;
    QLineEdit *text = nullptr;
    ImageButton *first = nullptr;
    ImageButton *second = nullptr;
};

TEST_F(ImageButtonTest, TabReachesItButAClickLeavesTheFocusAlone)
{
    QTest::keyClick(text, Qt::Key_Tab);
    EXPECT_TRUE(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_TRUE(second->hasFocus());
    QTest::keyClick(second, Qt::Key_Backtab);
    EXPECT_TRUE(first->hasFocus());

    text->setFocus();
    Spies spies(second);
    // A mouse click gives one press, release and click but leaves the focus in the text box.
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(spies.counts(), (QList<int>{1, 1, 1}));
    EXPECT_TRUE(text->hasFocus());
}

TEST_F(ImageButtonTest, SpaceClicksOnReleaseAndEnterAtOnce)
{
    first->setFocus();
    Spies spies(first);

    QTest::keyPress(first, Qt::Key_Space);
    EXPECT_EQ(spies.counts(), (QList<int>{1, 0, 0})) << "pressed face while Space is down";
    // Held down, the key repeats: still one press.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(first, &repeat);
    EXPECT_EQ(spies.counts(), (QList<int>{1, 0, 0}));
    QTest::keyRelease(first, Qt::Key_Space);
    EXPECT_EQ(spies.counts(), (QList<int>{1, 1, 1}));

    // Return and keypad Enter each give a full press, release and click at once.
    QTest::keyClick(first, Qt::Key_Return);
    QTest::keyClick(first, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(spies.counts(), (QList<int>{3, 3, 3}));

    // Other keys and Ctrl+Space are no click.
    QTest::keyClick(first, Qt::Key_A);
    QTest::keyClick(first, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(spies.counts(), (QList<int>{3, 3, 3}));
}

TEST_F(ImageButtonTest, LeavingWithSpaceDownOrDisabledIsNoClick)
{
    first->setFocus();
    Spies spies(first);
    QTest::keyPress(first, Qt::Key_Space);
    // Tab moves the focus while Space is still down; the release then reaches the other button, so
    // the first one emits released but never clicked.
    QTest::keyClick(first, Qt::Key_Tab); // focus moves on while Space is still down
    EXPECT_TRUE(second->hasFocus());
    QTest::keyRelease(second, Qt::Key_Space);
    EXPECT_EQ(spies.counts(), (QList<int>{1, 1, 0}));

    Spies secondSpies(second);
    // Disabled, the button emits nothing for either click() or Return.
    second->setEnabled(false);
    second->click();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(second, &enter);
    EXPECT_EQ(secondSpies.counts(), (QList<int>{0, 0, 0}));
}

TEST_F(ImageButtonTest, FocusMarkIsDrawnOverTheFaceWithoutChangingIt)
{
    // The face alone and the unfocused widget must be the same image.
    const QImage faceImage = first->pixmap().toImage();
    const QImage unfocused = first->grab().toImage().convertToFormat(faceImage.format());
    EXPECT_EQ(unfocused, faceImage);

    first->setFocus();
    const QImage focused = first->grab().toImage().convertToFormat(faceImage.format());
    EXPECT_EQ(first->pixmap().toImage(), faceImage) << "the face stays";
    ASSERT_EQ(focused.size(), faceImage.size());
    // The mark runs along the edge, in black and in white, and leaves the middle alone.
    int black = 0, white = 0;
    // Scans the two rows at the top and the two at the bottom: more than a row's width of black
    // and of white means the mark runs along the edges.
    for (int x = 0; x < focused.width(); ++x) {
        for (int y : {0, 1, focused.height() - 2, focused.height() - 1}) {
            black += focused.pixelColor(x, y) == QColor(Qt::black);
            white += focused.pixelColor(x, y) == QColor(Qt::white);
        }
    }
    EXPECT_GT(black, focused.width());
    EXPECT_GT(white, focused.width());
    // The inner 56 x 17 area starting at 2, 2 matches the face, so the mark stays within the outer
    // two pixels.
    EXPECT_EQ(focused.copy(2, 2, 56, 17), faceImage.copy(2, 2, 56, 17));

    text->setFocus();
    EXPECT_EQ(first->grab().toImage().convertToFormat(faceImage.format()), faceImage)
        << "gone with the focus";
}

TEST_F(ImageButtonTest, ScreenReadersSeeANamedButtonThatCanBePressed)
{
    QAccessibleInterface *tip = QAccessible::queryAccessibleInterface(first);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->role(), QAccessible::Button);
    // With no accessible name set, the tooltip is read as the name.
    EXPECT_EQ(tip->text(QAccessible::Name), QStringLiteral("first page"));
    EXPECT_TRUE(tip->state().focusable);

    QAccessibleInterface *named = QAccessible::queryAccessibleInterface(second);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->text(QAccessible::Name), QStringLiteral("CONNECT"));
    QAccessibleActionInterface *actions = named->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    Spies spies(second);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(spies.counts(), (QList<int>{1, 1, 1}));

    // Disabling takes the press action out of the list.
    second->setEnabled(false);
    EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

} // namespace
