/*
 * Builds the windows' shared widgets: colours unpacked from packed numbers, design fonts swapped
 * for locally available faces, plain-text labels and a hidden dotted cursor line. ChoiceComboBox
 * separates list choices from typed text with one flag, m_typedCommit. It is set while an Enter,
 * Return or focus-out event is delivered, whether the event reaches the box through event() or the
 * edit box through the event filter. The activated handler always swaps an entry's label for its
 * value, but emits listChosen only while the flag is clear.
 */
#include "ui/uikit.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Where an entry added by setChoices keeps its value.
constexpr int kValueRole = Qt::UserRole;

} // namespace

namespace uikit {

QColor bgr(quint32 value)
{
    // The low byte is red, the next green, the third blue, and the top byte is ignored: 0x00FF8000
    // gives red 0x00, green 0x80, blue 0xFF.
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

QFont designFont(const QString &family, double points, bool bold)
{
    QString face = family;
    // The comparisons are exact and case-sensitive, so "arial" is kept as it is.
    if (family == QLatin1String("MS Sans Serif") || family == QLatin1String("Arial"))
        face = QStringLiteral("Liberation Sans");
    else if (family == QLatin1String("Franklin Gothic Book"))
        face = QStringLiteral("Liberation Sans Narrow");
    else if (family == QLatin1String("MS Serif"))
        face = QStringLiteral("Liberation Serif");
    QFont font(face);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont sansSerif(double points, bool bold)
{
    return designFont(QStringLiteral("MS Sans Serif"), points, bold);
}

QLabel *makeLabel(QWidget *parent, const QRect &geometry, const QString &text, const QFont &font, QColor fore,
                  std::optional<QColor> back, Qt::Alignment alignment)
{
    auto *label = new QLabel(text, parent);
    // Plain text, so label text containing markup is never rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    label->setGeometry(geometry);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, fore);
    if (back) {
        pal.setColor(QPalette::Window, *back);
        // Without auto-fill the Window colour in the palette would not be painted.
        label->setAutoFillBackground(true);
    }
    label->setPalette(pal);
    return label;
}

namespace {

class DottedVLine : public QWidget
{
public:
    DottedVLine(QColor color, QWidget *parent) : QWidget(parent), m_color(color) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QPen(m_color, 1, Qt::DotLine, Qt::FlatCap));
        // The line runs at x 0 from the top row to the last row, height() - 1.
        p.drawLine(0, 0, 0, height() - 1);
    }

private:
    QColor m_color;
};

} // namespace

QWidget *makeCursorLine(QWidget *parent, const QRect &geometry, QColor color)
{
    auto *line = new DottedVLine(color, parent);
    line->setGeometry(geometry);
    // The pointer passes through to the chart below, and the line stays hidden until its owner
    // shows it.
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->setVisible(false);
    return line;
}

} // namespace uikit

ChoiceComboBox::ChoiceComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    // NoInsert keeps committed text from being added to the list as a new entry.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    // Keys usually reach the box (its edit box's focus proxy), which hands
    // them on to the edit box; events sent to the edit box directly are
    // watched there.
    lineEdit()->installEventFilter(this);
    connect(this, &QComboBox::activated, this, [this](int index) {
        // Qt has put the entry's label into the box; the entry stands for its value.
        const QVariant value = itemData(index, kValueRole);
        if (value.isValid())
            setEditText(value.toString());
        // The flag is set only while an Enter, Return or focus-out event is delivered, so an
        // activation caused by typing is not reported.
        if (!m_typedCommit)
            Q_EMIT listChosen(index);
    });
    // An entry's label typed (or pasted) over the entry that is already
    // current gives no activation; it stands for the entry's value all the same.
    connect(lineEdit(), &QLineEdit::editingFinished, this, [this] {
        const int index = findText(lineEdit()->text(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        const QVariant value = itemData(index, kValueRole);
        // An index of -1 gives invalid data; both checks keep unmatched text as typed.
        if (index >= 0 && value.isValid())
            setEditText(value.toString());
    });
}

void ChoiceComboBox::setChoices(const QList<Choice> &choices)
{
    const QString text = currentText();
    // Different counts skip the comparison loop and force a rebuild.
    bool same = count() == choices.size();
    for (qsizetype i = 0; same && i < choices.size(); ++i) {
        const int row = static_cast<int>(i);
        same = itemText(row) == choices[i].label && itemData(row, kValueRole).toString() == choices[i].value;
    }
    if (!same) {
        // Blocking signals stops clear() and addItem from emitting index changes that would look
        // like choices.
        const QSignalBlocker blocker(this);
        clear();
        for (const Choice &choice : choices)
            addItem(choice.label, choice.value);
    }
    // clear() wipes the box's text, so the text saved before the rebuild is put back and its entry
    // marked.
    setValue(text);
}

void ChoiceComboBox::setValue(const QString &value)
{
    const QSignalBlocker blocker(this);
    // findData gives -1 when no entry has this value, and index -1 leaves no entry current.
    setCurrentIndex(findData(value, kValueRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
    // setCurrentIndex has replaced the edit text with the entry's label, or cleared it, so the
    // value is written back.
    setEditText(value);
}

void ChoiceComboBox::showPopup()
{
    if (m_beforePopup)
        m_beforePopup();
    // Entries wider than the box are shown whole, not cut.
    QAbstractItemView *list = view();
    // The widest entry plus the view's two frame sides, room for a scroll bar and an 8-pixel
    // margin.
    const int wanted = list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                       list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
    list->setMinimumWidth(std::max(width(), wanted));
    QComboBox::showPopup();
}

bool ChoiceComboBox::isTypedCommit(const QEvent *event)
{
    if (event->type() == QEvent::FocusOut)
        return true;
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool ChoiceComboBox::deliverAsTyped(QObject *receiver, QEvent *event)
{
    m_typedCommit = true;
    // Calling the base class directly for the box itself keeps this event() override from being
    // entered again.
    const bool handled =
        receiver == this ? QComboBox::event(event) : QCoreApplication::sendEvent(receiver, event);
    // The flag is cleared before returning, so later activations count as list choices.
    m_typedCommit = false;
    return handled;
}

bool ChoiceComboBox::event(QEvent *event)
{
    if (m_typedCommit || !isTypedCommit(event))
        return QComboBox::event(event);
    return deliverAsTyped(this, event);
}

bool ChoiceComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && !m_typedCommit && isTypedCommit(event)) {
        deliverAsTyped(watched, event);
        // The event has already been delivered through sendEvent, where the set flag let it pass
        // this filter; returning true stops the original delivery from handling it twice.
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void ChoiceComboBox::wheelEvent(QWheelEvent *event)
{
    if (m_wheelChooses)
        QComboBox::wheelEvent(event);
    else
        event->ignore();
}
