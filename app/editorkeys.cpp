#include "editorkeys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include "sdk/typednumber.h"

namespace {

// Watches the application's events for one window, which owns it.
class EditorKeys : public QObject
{
public:
    explicit EditorKeys(QWidget* window) : QObject(window), window(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            if (mustreachwindow(watched, static_cast<QKeyEvent*>(event))) {
                // Not taken here (nor by the parents, which see it next): the
                // window's shortcut gets the key.
                event->ignore();
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (QWidget* f = field(watched))
                notetyping(f, static_cast<QKeyEvent*>(event));
            break;
        case QEvent::FocusIn:
            if (QWidget* f = field(watched))
                watchapply(f);
            break;
        case QEvent::FocusOut:
            if (watched == typing)
                typing = nullptr;
            break;
        default:
            break;
        }
        return false;
    }

private:
    // A text field of the window: a number box, or a line of text of its own.
    QWidget* field(QObject* object) const
    {
        auto* w = qobject_cast<QWidget*>(object);
        if (!w || !inwindow(w))
            return nullptr;
        if (qobject_cast<QAbstractSpinBox*>(w))
            return w;
        if (qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
            return w;
        return nullptr;
    }

    // In the window, or in one of its docks or tool bars floated off it: the
    // layer panel may stand beside the window, its keys are still the editor's.
    bool inwindow(const QWidget* w) const
    {
        const QWidget* top = w->window();
        while (top != window && (qobject_cast<const QDockWidget*>(top) || qobject_cast<const QToolBar*>(top))
               && top->parentWidget())
            top = top->parentWidget()->window();
        return top == window;
    }

    static bool modeletter(const QKeyEvent* key)
    {
        return key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z
               && (key->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier;
    }

    bool mustreachwindow(QObject* watched, const QKeyEvent* key) const
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !modeletter(key) || !inwindow(w))
            return false;
        return !typing || (w != typing && !typing->isAncestorOf(w));
    }

    void notetyping(QWidget* f, const QKeyEvent* key)
    {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            typing = nullptr;
        else if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete
                 || (!key->text().isEmpty() && key->text().at(0).isPrint()))
            typing = f;
    }

    void watchapply(QWidget* f)
    {
        if (auto* line = qobject_cast<QLineEdit*>(f))
            connect(line, &QLineEdit::editingFinished, this, &EditorKeys::applied, Qt::UniqueConnection);
        auto* box = qobject_cast<QAbstractSpinBox*>(f);
        if (!box)
            return;
        connect(box, &QAbstractSpinBox::editingFinished, this, &EditorKeys::applied, Qt::UniqueConnection);
        // A pause in the typing applies the value of a box that does not
        // track every key: it keeps the focus, but what was typed is done,
        // also when it is the value already shown.
        if (box->keyboardTracking())
            return;
        if (auto* pause = box->findChild<QTimer*>(typednumber::pausename, Qt::FindDirectChildrenOnly))
            connect(pause, &QTimer::timeout, this, &EditorKeys::settled, Qt::UniqueConnection);
        if (auto* real = qobject_cast<QDoubleSpinBox*>(box))
            connect(real, &QDoubleSpinBox::valueChanged, this, &EditorKeys::settled, Qt::UniqueConnection);
        else if (auto* whole = qobject_cast<QSpinBox*>(box))
            connect(whole, &QSpinBox::valueChanged, this, &EditorKeys::settled, Qt::UniqueConnection);
    }

    // Editing also finishes when the field loses the focus: the focus then
    // stays where the hand put it. Only Return, with the field still in
    // focus, hands it back.
    void applied()
    {
        auto* f = qobject_cast<QWidget*>(sender());
        if (!f || !f->hasFocus())
            return;
        typing = nullptr;
        window->setFocus(Qt::OtherFocusReason);
    }

    // The box's value changed, or its pause timer ran out.
    void settled()
    {
        const QObject* from = sender();
        if (from && typing && (from == typing.data() || from->parent() == typing.data()))
            typing = nullptr;
    }

    QWidget* window;
    QPointer<QWidget> typing; // typed in since it took the focus or was last applied
};

} // namespace

void installeditorkeys(QWidget* window)
{
    new EditorKeys(window);
}
