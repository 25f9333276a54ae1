// Native controls over toolkit widgets.
#include "platform/Controls.h"

#include <QCalendarWidget>
#include <functional>
#include <map>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QApplication>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QStyleFactory>
#include <QAbstractScrollArea>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>

#include "platform/ControlsPrivate.h"
#include "platform/Dialog.h"
#include "platform/NativeInput.h"
#include "platform/PlatformPrivate.h"
#include "platform/Services.h"

using namespace platform;

namespace {
// A null pointer gives an invalid date, which SetTime and SetCurSel reject.
QDate ToQDate(const SYSTEMTIME* t) {
    return t ? QDate(t->wYear, t->wMonth, t->wDay) : QDate();
}
SYSTEMTIME FromQDate(const QDate& d) {
    SYSTEMTIME st{};
    st.wYear = (WORD)d.year();
    st.wMonth = (WORD)d.month();
    st.wDay = (WORD)d.day();
    // The toolkit counts Monday 1 to Sunday 7; modulo 7 makes Sunday 0 and keeps Monday to
    // Saturday as 1 to 6.
    st.wDayOfWeek = (WORD)(d.dayOfWeek() % 7);
    return st;
}
}  // namespace

// Fails when the control already has a window or the parent has none; the widget must exist after
// CreateNative, or no window is made.
BOOL CNativeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (m_hWnd || !parent || !parent->m_hWnd) return FALSE;
    d->native = true;
    CreateNative(style);
    if (!d->widget) return FALSE;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(d->widget.data())) {
        // scrolling repaints the control, so whoever watches its WM_PAINT sees the new
        // scroll state (a skinned frame mirrors it into its own bars)
        QWidget* w = area;
        for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
            // The connections use the widget as context, so they end when the widget is destroyed.
            QObject::connect(bar, &QScrollBar::valueChanged, w, [w] { w->update(); });
            QObject::connect(bar, &QScrollBar::rangeChanged, w, [w] { w->update(); });
        }
    }
    // WS_CHILD is always added to the caller's style.
    return CWnd::CreateEx(0, nullptr, "", style | WS_CHILD, rect, parent, id);
}

COLORREF CueBannerColor(COLORREF text, COLORREF background) {
    // Brightness with per-mille weights 299, 587 and 114, giving 0 to 255.
    auto luma = [](COLORREF c) { return (299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000; };
    // The least brightness step from the background at which the hint still reads.
    constexpr int kMinStep = 96;
    const int back = luma(background);
    // Start midway between text and background. Example: black text on white gives 127, 128 away
    // from 255, so it stays; text at 20 on a background at 40 gives 30, only 10 away, so it moves
    // to 40 + 96 = 136.
    int grey = (luma(text) + back) / 2;
    if (std::abs(grey - back) < kMinStep) grey = back < 128 ? back + kMinStep : back - kMinStep;
    grey = std::clamp(grey, 0, 255);
    return RGB(grey, grey, grey);
}

namespace {
// The palette's own default for the hint is the text colour half transparent: a dark box
// whose text colour is set per character (a rich edit's) kept black text in its palette,
// and the hint came out black on black.
void UpdateCueColor(QWidget* w) {
    // A null widget is ignored.
    if (!w) return;
    // The hint colour is recomputed from the palette's current text and base colours, so it must
    // run after those are set.
    QPalette pal = w->palette();
    const COLORREF cue = CueBannerColor(FromQRgb(pal.color(QPalette::Text).rgb()),
                                        FromQRgb(pal.color(QPalette::Base).rgb()));
    pal.setColor(QPalette::PlaceholderText, ToQColor(cue));
    w->setPalette(pal);
}
}  // namespace

// CLR_NONE leaves that side alone; text sets Text and WindowText, background sets Base and Window,
// then the hint grey is redone from the result.
void CNativeCtrl::SetColors(COLORREF text, COLORREF bk) {
    if (!d->widget) return;
    QPalette pal = d->widget->palette();
    if (text != CLR_NONE)
        pal.setColor(QPalette::Text, ToQColor(text)),
            pal.setColor(QPalette::WindowText, ToQColor(text));
    if (bk != CLR_NONE)
        pal.setColor(QPalette::Base, ToQColor(bk)), pal.setColor(QPalette::Window, ToQColor(bk));
    d->widget->setPalette(pal);
    UpdateCueColor(d->widget);
}

// Nothing is sent without a window; the parent gets WM_COMMAND with the id in the low word, the
// code in the high word and the control's handle.
void CNativeCtrl::Notify(UINT code) {
    if (!m_hWnd) return;
    if (CWnd* p = GetParent()) p->SendMessage(WM_COMMAND, MAKEWPARAM(d->id, code), (LPARAM)m_hWnd);
}
void CNativeCtrl::NotifyTextChange() {
    // A copy of the shared alive flag outlives the control, so EN_CHANGE is skipped when the
    // EN_UPDATE handler destroyed it.
    auto alive = d->alive;
    Notify(EN_UPDATE);
    if (*alive) Notify(EN_CHANGE);
}

// While a toolkit event is being dispatched as a message and not yet handled, the event itself
// goes to the widget once; otherwise the message is emulated on the widget below.
LRESULT CNativeCtrl::DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    QWidget* w = d->widget;
    if (!w) return CWnd::DefWindowProc(msg, wp, lp);
    // the widget's own handling of the event this message came from
    if (d->curEvent && !d->curEventDone) {
        // Set first, so a second call for the same event goes to the message emulation instead of
        // delivering the event twice.
        d->curEventDone = true;
        if (msg == WM_CHAR) {
            if (auto* le = qobject_cast<QLineEdit*>(w)) {
                // A printable character into a full line edit with no selection is dropped with
                // EN_MAXTEXT; example: limit 5, text "abcde", typing 'f' notifies and inserts
                // nothing. With a selection the typed text replaces it, so it passes.
                if (wp >= 32 && le->maxLength() > 0 && le->text().size() >= le->maxLength() &&
                    !le->hasSelectedText()) {
                    Notify(EN_MAXTEXT);
                    return 0;
                }
            }
        }
        if (msg == WM_CHAR && d->curEvent->type() == QEvent::InputMethod) {
            // one character of an input method's commit, the one the handler passes on
            const char32_t c = (char32_t)wp;
            // A fresh event carrying only that character, so a handler that changed it gets its
            // own character committed.
            QInputMethodEvent typed;
            typed.setCommitString(QString::fromUcs4(&c, 1));
            static_cast<QObject*>(w)->event(&typed);
            return 0;
        }
        if (msg == WM_CHAR && d->curEvent->type() == QEvent::KeyPress) {
            // the character a handler passes on is the one typed, whatever the key gave
            auto* ke = static_cast<QKeyEvent*>(d->curEvent);
            const char32_t c = (char32_t)wp;
            const QString one = QString::fromUcs4(&c, 1);
            // When the handler kept the key's own text, the original event is delivered unchanged
            // further down.
            if (ke->text() != one) {
                // The key code is derived from the character: letters map to the upper-case key
                // code, since the toolkit's letter keys share the upper-case codes; e.g. a handler
                // turning 'a' into 'b' sends key B with text "b".
                const int key = c == '\b'              ? Qt::Key_Backspace
                                : c == '\r'            ? Qt::Key_Return
                                : c == '\t'            ? Qt::Key_Tab
                                : c == 27              ? Qt::Key_Escape
                                : c >= 'a' && c <= 'z' ? int(c - 'a' + 'A')
                                : c >= 32 && c < 127   ? int(c)
                                                       : int(Qt::Key_unknown);
                QKeyEvent typed(QEvent::KeyPress, key, ke->modifiers(), one, ke->isAutoRepeat());
                static_cast<QObject*>(w)->event(&typed);
                return 0;
            }
        }
        if (NativeEventReceiver(d->curEvent)) {
            // a mouse event goes back to the widget it came to; a wheel the widget does not
            // use goes on to the parent, as any child window's does
            const bool taken = DeliverNativeDefault(this, d->curEvent);
            // A wheel the widget did not take goes to the default handling, which passes it on to
            // the parent.
            if (msg == WM_MOUSEWHEEL && !taken) return CWnd::DefWindowProc(msg, wp, lp);
            return 0;
        }
        // Any other event is delivered to the widget as it came.
        static_cast<QObject*>(w)->event(d->curEvent);
        return 0;
    }
    switch (msg) {
        case WM_SETCURSOR:
            // the parent may choose; otherwise the control keeps its own cursor
            if ((d->style & WS_CHILD) && d->parent && d->parent->SendMessage(WM_SETCURSOR, wp, lp))
                return TRUE;
            UseNativeCursor();
            return TRUE;
        case WM_SETTEXT: {
            // A null pointer sets empty text; a non-editable combo box answers TRUE without
            // changing anything.
            if (lp) platform::NoteShownText(reinterpret_cast<const char*>(lp));
            QString t = lp ? QString::fromUtf8(reinterpret_cast<const char*>(lp)) : QString();
            if (auto* le = qobject_cast<QLineEdit*>(w))
                le->setText(t);
            else if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
                pe->setPlainText(t);
            else if (auto* te = qobject_cast<QTextEdit*>(w))
                te->setPlainText(t);
            else if (auto* cb = qobject_cast<QComboBox*>(w)) {
                if (cb->isEditable()) cb->setEditText(t);
            } else
                return CWnd::DefWindowProc(msg, wp, lp);
            return TRUE;
        }
        case WM_GETTEXTLENGTH:
        case WM_GETTEXT: {
            QString t;
            if (auto* le = qobject_cast<QLineEdit*>(w))
                t = le->text();
            else if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
                t = pe->toPlainText();
            else if (auto* te = qobject_cast<QTextEdit*>(w))
                t = te->toPlainText();
            else if (auto* cb = qobject_cast<QComboBox*>(w))
                t = cb->currentText();
            else
                return CWnd::DefWindowProc(msg, wp, lp);
            QByteArray u = t.toUtf8();
            // The length is in UTF-8 bytes, not characters.
            if (msg == WM_GETTEXTLENGTH) return u.size();
            // A zero size or null buffer copies nothing and returns 0.
            if (!wp || !lp) return 0;
            // One byte is kept for the terminator: "hello" into a 4-byte buffer gives "hel" and
            // returns 3.
            size_t n = std::min<size_t>((size_t)u.size(), (size_t)wp - 1);
            memcpy(reinterpret_cast<char*>(lp), u.constData(), n);
            reinterpret_cast<char*>(lp)[n] = 0;
            return (LRESULT)n;
        }
        case WM_GETDLGCODE: {
            // A text control takes characters and arrows; Tab, Escape and Return belong to
            // the dialog, but Return stays with a multi-line box that asks for it
            // (ES_WANTRETURN), and an open drop list keeps Return and Escape to close it.
            const auto* key = reinterpret_cast<const MSG*>(lp);
            // lp may be null, and then no DLGC_WANTMESSAGE is added.
            const bool keyDown = key && (key->message == WM_KEYDOWN || key->message == WM_CHAR);
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                qobject_cast<QTextEdit*>(w)) {
                LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
                // True for the plain and rich multi-line boxes.
                const bool lines = !qobject_cast<QLineEdit*>(w);
                if (keyDown && key->wParam == VK_RETURN && lines && (d->style & ES_WANTRETURN))
                    code |= DLGC_WANTMESSAGE;
                return code;
            }
            if (auto* cb = qobject_cast<QComboBox*>(w)) {
                LRESULT code = DLGC_WANTCHARS | DLGC_WANTARROWS;
                // The list counts as open while its view is visible.
                const bool open = cb->view() && cb->view()->isVisible();
                if (keyDown && open && (key->wParam == VK_RETURN || key->wParam == VK_ESCAPE))
                    code |= DLGC_WANTMESSAGE;
                return code;
            }
            return CWnd::DefWindowProc(msg, wp, lp);
        }
        case WM_SETFOCUS:
            // Focus notices follow the widget kind; a list box notifies only with LBS_NOTIFY,
            // other widgets notify nothing.
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                qobject_cast<QTextEdit*>(w))
                Notify(EN_SETFOCUS);
            else if (qobject_cast<QComboBox*>(w))
                Notify(CBN_SETFOCUS);
            else if (qobject_cast<QListWidget*>(w) && (d->style & LBS_NOTIFY))
                Notify(LBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                qobject_cast<QTextEdit*>(w))
                Notify(EN_KILLFOCUS);
            else if (qobject_cast<QComboBox*>(w))
                Notify(CBN_KILLFOCUS);
            else if (qobject_cast<QListWidget*>(w) && (d->style & LBS_NOTIFY))
                Notify(LBN_KILLFOCUS);
            return 0;
        case WM_STYLECHANGED:
            // an edit takes up the ES_* bits set or cleared after its creation
            if ((LONG_PTR)wp == GWL_STYLE) {
                const DWORD now = reinterpret_cast<const STYLESTRUCT*>(lp)->styleNew;
                if (auto* le = qobject_cast<QLineEdit*>(w)) {
                    le->setReadOnly(now & ES_READONLY);
                    // The mask is toggled only when the bit and the echo mode disagree, through
                    // SetPasswordChar so m_passwordChar and the kept style stay in step.
                    if (!!(now & ES_PASSWORD) != (le->echoMode() == QLineEdit::Password))
                        if (auto* e = dynamic_cast<CEdit*>(this))
                            e->SetPasswordChar((now & ES_PASSWORD) ? '*' : 0);
                    // Clearing ES_NUMBER removes any validator; setting it adds the digits-only
                    // one only when there is none yet.
                    if (!(now & ES_NUMBER))
                        le->setValidator(nullptr);
                    else if (!le->validator())
                        le->setValidator(new QRegularExpressionValidator(
                            QRegularExpression(QStringLiteral("[0-9]*")), le));
                } else if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
                    pe->setReadOnly(now & ES_READONLY);
                    // Only a newly set ES_PASSWORD acts here; SetPasswordChar then swaps the box
                    // for a masked single line.
                    if ((now & ES_PASSWORD) && !(reinterpret_cast<const STYLESTRUCT*>(lp)->styleOld & ES_PASSWORD))
                        if (auto* e = dynamic_cast<CEdit*>(this)) e->SetPasswordChar('*');
                } else if (auto* te = qobject_cast<QTextEdit*>(w)) {
                    te->setReadOnly(now & ES_READONLY);
                }
            }
            return 0;
        case WM_VSCROLL:
        case WM_HSCROLL:
            // a scroll area moves as its own bar would
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
                QScrollBar* bar =
                    msg == WM_VSCROLL ? area->verticalScrollBar() : area->horizontalScrollBar();
                // Line, page and end codes become slider actions, so steps follow the bar's own
                // single and page step; thumb codes set the position from the high word.
                switch (LOWORD(wp)) {
                    case SB_LINEUP:
                        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
                        break;
                    case SB_LINEDOWN:
                        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                        break;
                    case SB_PAGEUP:
                        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
                        break;
                    case SB_PAGEDOWN:
                        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
                        break;
                    case SB_TOP:
                        bar->triggerAction(QAbstractSlider::SliderToMinimum);
                        break;
                    case SB_BOTTOM:
                        bar->triggerAction(QAbstractSlider::SliderToMaximum);
                        break;
                    case SB_THUMBTRACK:
                    case SB_THUMBPOSITION:
                        bar->setValue((short)HIWORD(wp));
                        break;
                    default:
                        break;
                }
                return 0;
            }
            return CWnd::DefWindowProc(msg, wp, lp);
        case WM_SETFONT: {
            auto* f = reinterpret_cast<CFont*>(wp);
            // Only a created font is applied; the plain window handling still runs afterwards.
            if (f && f->m_created) w->setFont(FontFromLogFont(f->m_lf));
            return CWnd::DefWindowProc(msg, wp, lp);
        }
        case WM_PAINT:
        case WM_ERASEBKGND:
            // The widget paints itself, so painting and erasing messages do nothing here.
            return 0;
        case EM_SETBKGNDCOLOR:
            // Only a rich edit answers; other controls fall through to the plain window handling.
            if (auto* re = dynamic_cast<CRichEditCtrl*>(this))
                return (LRESULT)re->SetBackgroundColor((BOOL)wp, (COLORREF)lp);
            return CWnd::DefWindowProc(msg, wp, lp);
        default: {
            LRESULT result = 0;
            // ControlMessage gets the first chance at any other message; when it takes one, its
            // result is returned.
            if (ControlMessage(this, msg, wp, lp, result)) return result;
            return CWnd::DefWindowProc(msg, wp, lp);
        }
    }
}

// ---- CEdit ----
namespace {
// The character a password line edit shows for each of its characters: the toolkit asks
// its style, so a password edit gets a style that answers the control's character. One
// style per character, for the program's life.
class MaskStyle : public QProxyStyle {
public:
    explicit MaskStyle(QChar mask)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), m_mask(mask) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        // Only the password character hint is answered here; every other hint goes to the wrapped
        // style.
        if (hint == SH_LineEdit_PasswordCharacter) return m_mask.unicode();
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }

private:
    QChar m_mask;
};

QStyle* MaskStyleFor(char ch) {
    // One style per character; the guarded pointer goes null if a style is deleted, and then a new
    // one is made.
    static std::map<char, QPointer<QStyle>> styles;  // they go with the application
    QPointer<QStyle>& style = styles[ch];
    if (!style) {
        style = new MaskStyle(QChar(QLatin1Char(ch)));
        // Parented to the application so it lives as long as the application object.
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

void ShowMasked(QLineEdit* le, char ch) {
    // A zero character turns masking off; the mask style stays on the widget, where it only
    // answers for password echo.
    le->setEchoMode(ch ? QLineEdit::Password : QLineEdit::Normal);
    if (ch) le->setStyle(MaskStyleFor(ch));
}

QLineEdit* MakeLineEdit(DWORD style, std::function<void()> onChange) {
    auto* le = new QLineEdit();
    // The frame shows only with WS_BORDER.
    le->setFrame(style & WS_BORDER);
    le->setReadOnly(style & ES_READONLY);
    // Centring wins when both ES_CENTER and ES_RIGHT are set.
    if (style & ES_CENTER)
        le->setAlignment(Qt::AlignCenter);
    else if (style & ES_RIGHT)
        le->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (style & ES_NUMBER)
        le->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), le));
    // textChanged also fires on setText, so program changes notify too unless signals are blocked.
    QObject::connect(le, &QLineEdit::textChanged, le, std::move(onChange));
    return le;
}
}  // namespace

void CEdit::CreateNative(DWORD style) {
    // a password shows masked whatever else the style asks: such an edit is a single line
    if ((style & ES_MULTILINE) && !(style & ES_PASSWORD)) {
        auto* pe = new QPlainTextEdit();
        pe->setReadOnly(style & ES_READONLY);
        // Scroll bars show only with WS_VSCROLL or WS_HSCROLL.
        if (!(style & WS_VSCROLL)) pe->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (!(style & WS_HSCROLL)) pe->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QObject::connect(pe, &QPlainTextEdit::textChanged, pe, [this] { NotifyTextChange(); });
        d->widget = pe;
    } else {
        QLineEdit* le = MakeLineEdit(style, [this] { NotifyTextChange(); });
        if (style & ES_PASSWORD) {
            // A password edit starts with '*' as its mask.
            m_passwordChar = '*';
            ShowMasked(le, m_passwordChar);
        }
        d->widget = le;
    }
    d->widget->setFocusPolicy(Qt::StrongFocus);
}
void CEdit::SetLimitText(UINT max) {
    // Only line edits take a limit; 0 means 32767 and larger values are capped at the largest int.
    if (auto* le = As<QLineEdit>(this))
        le->setMaxLength(max == 0 ? 32767 : (int)std::min<UINT>(max, 0x7fffffff));
}
UINT CEdit::GetLimitText() const {
    auto* le = As<QLineEdit>(this);
    // A multi-line box reports 0.
    return le ? (UINT)le->maxLength() : 0;
}
void CEdit::SetSel(int start, int end, BOOL) {
    if (auto* le = As<QLineEdit>(this)) {
        int len = (int)le->text().size();
        // A start of -1 removes the selection and ignores end.
        if (start == -1) {
            le->deselect();
            return;
        }
        // A negative or too large end means the text's end: SetSel(2, -1) on "hello" selects
        // "llo".
        if (end < 0 || end > len) end = len;
        le->setSelection(start, end - start);
    } else if (auto* pe = As<QPlainTextEdit>(this)) {
        QTextCursor c = pe->textCursor();
        // The document counts a final paragraph separator, hence the -1.
        int len = pe->document()->characterCount() - 1;
        if (end < 0 || end > len) end = len;
        c.setPosition(std::clamp(start, 0, len));
        c.setPosition(std::clamp(end, 0, len), QTextCursor::KeepAnchor);
        pe->setTextCursor(c);
    }
}
void CEdit::GetSel(int& start, int& end) const {
    // Both stay 0 when the widget is neither kind.
    start = end = 0;
    if (auto* le = As<QLineEdit>(this)) {
        if (le->hasSelectedText()) {
            start = le->selectionStart();
            end = le->selectionEnd();
        } else
            start = end = le->cursorPosition();
    } else if (auto* pe = As<QPlainTextEdit>(this)) {
        start = pe->textCursor().selectionStart();
        end = pe->textCursor().selectionEnd();
    }
}
void CEdit::ReplaceSel(const char* text, BOOL) {
    // Null text inserts nothing; the text replaces any selection at the cursor.
    QString t = QString::fromUtf8(text ? text : "");
    if (auto* le = As<QLineEdit>(this))
        le->insert(t);
    else if (auto* pe = As<QPlainTextEdit>(this))
        pe->insertPlainText(t);
}
BOOL CEdit::SetReadOnly(BOOL ro) {
    if (auto* le = As<QLineEdit>(this))
        le->setReadOnly(ro);
    else if (auto* pe = As<QPlainTextEdit>(this))
        pe->setReadOnly(ro);
    else
        return FALSE;
    // The style bit changes only when a widget took the change.
    if (ro)
        d->style |= ES_READONLY;
    else
        d->style &= ~ES_READONLY;
    return TRUE;
}
void CEdit::SetPasswordChar(char ch) {
    m_passwordChar = ch;
    if (ch)
        d->style |= ES_PASSWORD;
    else
        d->style &= ~ES_PASSWORD;
    // Setting a mask on a multi-line box swaps in a single-line edit, since only that can mask.
    if (auto* pe = As<QPlainTextEdit>(this); pe && ch) {
        // A multi-line box cannot mask its text: the control becomes a single line that
        // does, with the same text, look and place.
        QLineEdit* le = MakeLineEdit(d->style, [this] { NotifyTextChange(); });
        {
            const QSignalBlocker quiet(le);  // the text is not changing
            le->setText(pe->toPlainText());
        }
        ReplaceNativeWidget(this, le);
    }
    // After a swap the new line edit is found here, and the mask is applied or removed.
    if (auto* le = As<QLineEdit>(this)) ShowMasked(le, ch);
}
int CEdit::GetLineCount() const {
    // Counts paragraphs; a single-line edit always reports 1.
    if (auto* pe = As<QPlainTextEdit>(this)) return pe->document()->blockCount();
    return 1;
}
void CEdit::Clear() {
    // The line edit deletes its selection, or with none the character after the cursor; the plain
    // text box removes only a selection.
    if (auto* le = As<QLineEdit>(this))
        le->del();
    else if (auto* pe = As<QPlainTextEdit>(this))
        pe->textCursor().removeSelectedText();
}
void CEdit::Copy() {
    if (auto* le = As<QLineEdit>(this))
        le->copy();
    else if (auto* pe = As<QPlainTextEdit>(this))
        pe->copy();
}
void CEdit::Cut() {
    if (auto* le = As<QLineEdit>(this))
        le->cut();
    else if (auto* pe = As<QPlainTextEdit>(this))
        pe->cut();
}
void CEdit::Paste() {
    if (auto* le = As<QLineEdit>(this))
        le->paste();
    else if (auto* pe = As<QPlainTextEdit>(this))
        pe->paste();
}
BOOL CEdit::Undo() {
    if (auto* le = As<QLineEdit>(this)) {
        // Returns whether an undo was available before undoing.
        bool can = le->isUndoAvailable();
        le->undo();
        return can;
    }
    if (auto* pe = As<QPlainTextEdit>(this)) {
        // The plain text box reports TRUE whether or not anything was undone.
        pe->undo();
        return TRUE;
    }
    return FALSE;
}

// ---- CRichEditCtrl ----
void CRichEditCtrl::CreateNative(DWORD style) {
    auto* te = new QTextEdit();
    // Pasted rich text keeps its formatting.
    te->setAcceptRichText(true);
    te->setReadOnly(style & ES_READONLY);
    te->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(te, &QTextEdit::textChanged, te, [this] { NotifyTextChange(); });
    d->widget = te;
}
void CRichEditCtrl::SetCueBanner(const char* text) {
    auto* te = As<QTextEdit>(this);
    if (!te) return;
    te->setPlaceholderText(QString::fromUtf8(text ? text : ""));
    // The hint colour is redone with the hint, from the box's current colours.
    UpdateCueColor(te);
}
void CRichEditCtrl::SetWrapWidth(int pixels) {
    auto* te = As<QTextEdit>(this);
    if (!te) return;
    // Zero or a negative width wraps at the widget's width.
    if (pixels <= 0) {
        te->setLineWrapMode(QTextEdit::WidgetWidth);
        return;
    }
    // The text area starts inside the control's frame.
    const int inset = te->viewport()->geometry().x();
    te->setLineWrapMode(QTextEdit::FixedPixelWidth);
    te->setLineWrapColumnOrWidth(std::max(1, pixels - inset));
}
void CRichEditCtrl::SetSel(int start, int end) {
    auto* te = As<QTextEdit>(this);
    if (!te) return;
    QTextCursor c = te->textCursor();
    // Same clamping as the edit's: a negative or too large end means the end of the text.
    int len = te->document()->characterCount() - 1;
    if (end < 0 || end > len) end = len;
    c.setPosition(std::clamp(start, 0, len));
    c.setPosition(std::clamp(end, 0, len), QTextCursor::KeepAnchor);
    te->setTextCursor(c);
}
void CRichEditCtrl::GetSel(int& start, int& end) const {
    auto* te = As<QTextEdit>(this);
    // Both are 0 without a widget.
    start = te ? te->textCursor().selectionStart() : 0;
    end = te ? te->textCursor().selectionEnd() : 0;
}
void CRichEditCtrl::ReplaceSel(const char* text, BOOL) {
    if (auto* te = As<QTextEdit>(this)) te->insertPlainText(QString::fromUtf8(text ? text : ""));
}
BOOL CRichEditCtrl::SetReadOnly(BOOL ro) {
    auto* te = As<QTextEdit>(this);
    if (!te) return FALSE;
    te->setReadOnly(ro);
    return TRUE;
}
void CRichEditCtrl::LimitText(int max) {
    auto* te = As<QTextEdit>(this);
    if (!te) return;
    // Drops every textChanged slot of this widget, the creation one included, so each call leaves
    // just one handler with the latest limit.
    QObject::disconnect(te, &QTextEdit::textChanged, te, nullptr);
    QObject::connect(te, &QTextEdit::textChanged, te, [this, te, max] {
        // Text over the limit is cut from the end: with limit 5, "abcdefg" loses 2 characters to
        // "abcde" and only EN_MAXTEXT is sent for that change. A limit of 0 or less only passes
        // changes on.
        if (max > 0 && te->toPlainText().size() > max) {
            QTextCursor c = te->textCursor();
            c.movePosition(QTextCursor::End);
            c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor,
                           (int)te->toPlainText().size() - max);
            c.removeSelectedText();
            Notify(EN_MAXTEXT);
            return;
        }
        NotifyTextChange();
    });
}
int CRichEditCtrl::GetLineCount() const {
    auto* te = As<QTextEdit>(this);
    // 0 without a widget, unlike the edit, which reports 1.
    return te ? te->document()->blockCount() : 0;
}
COLORREF CRichEditCtrl::SetBackgroundColor(BOOL useSystem, COLORREF c) {
    // The old base colour is returned, white when there is no widget.
    const COLORREF old =
        d->widget ? FromQRgb(d->widget->palette().color(QPalette::Base).rgb()) : RGB(255, 255, 255);
    // Asking for the system colour sets white.
    SetColors(CLR_NONE, useSystem ? RGB(255, 255, 255) : c);
    return old;
}
void CRichEditCtrl::SetDefaultCharFormat(COLORREF color, int px, const char* face, BOOL all) {
    auto* te = As<QTextEdit>(this);
    if (!te) return;
    QTextCharFormat f;
    // The colour is always set; a size only when positive and a family only when a non-empty face
    // is given.
    f.setForeground(ToQColor(color));
    if (px > 0) {
        QFont fnt = te->font();
        fnt.setPixelSize(px);
        f.setFont(fnt, QTextCharFormat::FontPropertiesSpecifiedOnly);
    }
    if (face && *face) f.setFontFamilies({QString::fromUtf8(face)});
    // Merged into the current format, so it applies to text typed next; with all it is also merged
    // over the whole document.
    te->mergeCurrentCharFormat(f);
    // The box's text colour is this one now: the hint's grey follows it.
    QPalette pal = te->palette();
    // The palette's text colour follows, so the hint grey is worked out from this colour.
    pal.setColor(QPalette::Text, ToQColor(color));
    te->setPalette(pal);
    UpdateCueColor(te);
    if (all) {
        QTextCursor c(te->document());
        c.select(QTextCursor::Document);
        c.mergeCharFormat(f);
    }
}
std::string CRichEditCtrl::GetSelText() const {
    auto* te = As<QTextEdit>(this);
    // The toolkit marks paragraph breaks in selected text with U+2029, not newlines.
    return te ? FromQ(te->textCursor().selectedText()) : std::string();
}

// ---- CComboBox ----
namespace {
// The combo box widget tells when its list opens and closes, whoever opens it.
class DropDownCombo : public QComboBox {
public:
    // Called with CBN_DROPDOWN and CBN_CLOSEUP; empty until CreateNative sets it.
    std::function<void(UINT)> notify;
    // Keeps a repeated show from sending a second CBN_DROPDOWN, and sends CBN_CLOSEUP only after
    // an open list.
    bool open = false;
    void showPopup() override {
        if (!open && notify) notify(CBN_DROPDOWN);
        open = true;
        QComboBox::showPopup();
    }
    void hidePopup() override {
        // The list is hidden before the notice, so a handler reading the dropped state sees it
        // closed.
        QComboBox::hidePopup();
        if (open && notify) {
            open = false;
            notify(CBN_CLOSEUP);
        }
        // Reset even when no notice was sent.
        open = false;
    }
};
}  // namespace

void CComboBox::CreateNative(DWORD style) {
    auto* cb = new DropDownCombo();
    // the list may close while the window is being destroyed: only the CWnd part is
    // asked then, and a window already gone tells nothing
    cb->notify = [self = static_cast<CWnd*>(this), alive = d->alive](UINT code) {
        if (!*alive || !self->m_hWnd) return;
        if (CWnd* p = self->GetParent())
            p->SendMessage(WM_COMMAND, MAKEWPARAM(self->GetDlgCtrlID(), code), (LPARAM)self->m_hWnd);
    };
    // The low two style bits pick the kind; only CBS_DROPDOWN gets an editable field.
    cb->setEditable((style & 3) == CBS_DROPDOWN);
    cb->setFocusPolicy(Qt::StrongFocus);
    // activated fires on the user's choice only, so program selections send no CBN_SELCHANGE.
    QObject::connect(cb, QOverload<int>::of(&QComboBox::activated), cb,
                     [this] { Notify(CBN_SELCHANGE); });
    QObject::connect(cb, &QComboBox::editTextChanged, cb, [this, cb] {
        // Only an editable box reports edit text changes.
        if (cb->isEditable()) Notify(CBN_EDITCHANGE);
    });
    d->widget = cb;
}
int CComboBox::AddString(const char* text) {
    auto* cb = As<QComboBox>(this);
    if (!cb) return CB_ERR;
    cb->addItem(QString::fromUtf8(text ? text : ""));
    // The toolkit selects the first item added; this resets it so nothing is selected until the
    // program picks one.
    if (cb->count() == 1) cb->setCurrentIndex(-1);
    return cb->count() - 1;
}
int CComboBox::InsertString(int index, const char* text) {
    auto* cb = As<QComboBox>(this);
    if (!cb) return CB_ERR;
    // An index out of range appends.
    int at = index < 0 || index > cb->count() ? cb->count() : index;
    int cur = cb->currentIndex();
    cb->insertItem(at, QString::fromUtf8(text ? text : ""));
    // Keeps a box with no selection without one after the insert.
    if (cur < 0) cb->setCurrentIndex(-1);
    return at;
}
int CComboBox::DeleteString(UINT index) {
    auto* cb = As<QComboBox>(this);
    if (!cb || (int)index >= cb->count()) return CB_ERR;
    cb->removeItem((int)index);
    // Returns the number of items left.
    return cb->count();
}
void CComboBox::ResetContent() {
    if (auto* cb = As<QComboBox>(this)) cb->clear();
}
int CComboBox::GetCount() const {
    auto* cb = As<QComboBox>(this);
    return cb ? cb->count() : CB_ERR;
}
int CComboBox::GetCurSel() const {
    auto* cb = As<QComboBox>(this);
    return cb && cb->currentIndex() >= 0 ? cb->currentIndex() : CB_ERR;
}
int CComboBox::SetCurSel(int index) {
    auto* cb = As<QComboBox>(this);
    if (!cb) return CB_ERR;
    // An index out of range clears the selection and returns CB_ERR.
    if (index < 0 || index >= cb->count()) {
        cb->setCurrentIndex(-1);
        return CB_ERR;
    }
    // Signals are blocked so a program selection notifies nothing.
    QSignalBlocker block(cb);
    cb->setCurrentIndex(index);
    return index;
}
int CComboBox::GetLBText(int index, std::string& text) const {
    auto* cb = As<QComboBox>(this);
    if (!cb || index < 0 || index >= cb->count()) {
        text.clear();
        return CB_ERR;
    }
    text = FromQ(cb->itemText(index));
    // Returns the length in UTF-8 bytes.
    return (int)text.size();
}
int CComboBox::SetItemData(int index, DWORD_PTR_T data) {
    auto* cb = As<QComboBox>(this);
    if (!cb || index < 0 || index >= cb->count()) return CB_ERR;
    cb->setItemData(index, QVariant::fromValue<quintptr>(data));
    return 0;
}
DWORD_PTR_T CComboBox::GetItemData(int index) const {
    auto* cb = As<QComboBox>(this);
    // CB_ERR cast to the data type marks an index out of range.
    if (!cb || index < 0 || index >= cb->count()) return (DWORD_PTR_T)CB_ERR;
    return cb->itemData(index).value<quintptr>();
}
int CComboBox::FindStringExact(int start, const char* text) const {
    auto* cb = As<QComboBox>(this);
    if (!cb || !text) return CB_ERR;
    QString t = QString::fromUtf8(text);
    int n = cb->count();
    // Case-insensitive exact match that wraps after start: with 4 items and start 2 it checks 3,
    // 0, 1, 2. A negative start checks 0 to n-1; no items gives CB_ERR.
    for (int k = 1; k <= n; ++k) {
        int i = (start + k + n) % n;
        if (start < 0) i = k - 1;
        if (cb->itemText(i).compare(t, Qt::CaseInsensitive) == 0) return i;
    }
    return CB_ERR;
}
int CComboBox::SelectString(int start, const char* text) {
    auto* cb = As<QComboBox>(this);
    if (!cb || !text) return CB_ERR;
    QString t = QString::fromUtf8(text);
    // Case-insensitive prefix search from start + 1 to the end, with no wrap; a match is selected
    // through SetCurSel, so signals stay blocked.
    for (int i = std::max(0, start + 1); i < cb->count(); ++i)
        if (cb->itemText(i).startsWith(t, Qt::CaseInsensitive)) return SetCurSel(i);
    return CB_ERR;
}
void CComboBox::ShowDropDown(BOOL show) {
    auto* cb = As<QComboBox>(this);
    if (!cb) return;
    // the widget says CBN_DROPDOWN and CBN_CLOSEUP itself
    if (show)
        cb->showPopup();
    else
        cb->hidePopup();
}
BOOL CComboBox::GetDroppedState() const {
    auto* cb = As<QComboBox>(this);
    return cb && cb->view() && cb->view()->isVisible();
}

// ---- CListBox ----
void CListBox::CreateNative(DWORD style) {
    auto* lw = new QListWidget();
    // LBS_MULTIPLESEL toggles items on click; otherwise one item at a time.
    lw->setSelectionMode((style & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                   : QAbstractItemView::SingleSelection);
    lw->setFocusPolicy(Qt::StrongFocus);
    if (style & LBS_NOTIFY) {
        // the program's own changes block the signals: only the user's selection notifies
        QObject::connect(lw, &QListWidget::itemSelectionChanged, lw,
                         [this] { Notify(LBN_SELCHANGE); });
        QObject::connect(lw, &QListWidget::itemDoubleClicked, lw, [this] { Notify(LBN_DBLCLK); });
    }
    d->widget = lw;
}
int CListBox::AddString(const char* text) {
    auto* lw = As<QListWidget>(this);
    if (!lw) return LB_ERR;
    // Blocked so filling the list sends no LBN_SELCHANGE.
    QSignalBlocker block(lw);
    lw->addItem(QString::fromUtf8(text ? text : ""));
    return lw->count() - 1;
}
int CListBox::InsertString(int index, const char* text) {
    auto* lw = As<QListWidget>(this);
    if (!lw) return LB_ERR;
    QSignalBlocker block(lw);
    // An index out of range appends.
    int at = index < 0 || index > lw->count() ? lw->count() : index;
    lw->insertItem(at, QString::fromUtf8(text ? text : ""));
    return at;
}
int CListBox::DeleteString(UINT index) {
    auto* lw = As<QListWidget>(this);
    if (!lw || (int)index >= lw->count()) return LB_ERR;
    QSignalBlocker block(lw);
    delete lw->takeItem((int)index);
    return lw->count();
}
void CListBox::ResetContent() {
    if (auto* lw = As<QListWidget>(this)) {
        QSignalBlocker block(lw);
        lw->clear();
    }
}
int CListBox::GetCount() const {
    auto* lw = As<QListWidget>(this);
    return lw ? lw->count() : LB_ERR;
}
int CListBox::GetCurSel() const {
    auto* lw = As<QListWidget>(this);
    if (!lw) return LB_ERR;
    auto sel = lw->selectedItems();
    // The row of the first entry in the selected-items list, or LB_ERR with none.
    return sel.isEmpty() ? LB_ERR : lw->row(sel.first());
}
int CListBox::SetCurSel(int index) {
    auto* lw = As<QListWidget>(this);
    if (!lw) return LB_ERR;
    QSignalBlocker block(lw);
    // The selection is cleared before the range check, so a bad index leaves nothing selected.
    lw->clearSelection();
    if (index < 0 || index >= lw->count()) return LB_ERR;
    lw->setCurrentRow(index);
    lw->item(index)->setSelected(true);
    return index;
}
int CListBox::GetText(int index, std::string& text) const {
    auto* lw = As<QListWidget>(this);
    if (!lw || index < 0 || index >= lw->count()) {
        text.clear();
        return LB_ERR;
    }
    text = FromQ(lw->item(index)->text());
    return (int)text.size();
}
int CListBox::SetItemData(int index, DWORD_PTR_T data) {
    auto* lw = As<QListWidget>(this);
    if (!lw || index < 0 || index >= lw->count()) return LB_ERR;
    lw->item(index)->setData(Qt::UserRole, QVariant::fromValue<quintptr>(data));
    return 0;
}
DWORD_PTR_T CListBox::GetItemData(int index) const {
    auto* lw = As<QListWidget>(this);
    if (!lw || index < 0 || index >= lw->count()) return (DWORD_PTR_T)LB_ERR;
    return lw->item(index)->data(Qt::UserRole).value<quintptr>();
}
int CListBox::GetTopIndex() const {
    auto* lw = As<QListWidget>(this);
    if (!lw) return LB_ERR;
    // The item under a point just inside the viewport's top-left corner; an empty spot there gives
    // 0.
    QListWidgetItem* it = lw->itemAt(2, 2);
    return it ? lw->row(it) : 0;
}
int CListBox::SetTopIndex(int index) {
    auto* lw = As<QListWidget>(this);
    if (!lw || index < 0 || index >= lw->count()) return LB_ERR;
    lw->scrollToItem(lw->item(index), QAbstractItemView::PositionAtTop);
    return 0;
}
int CListBox::GetSelCount() const {
    auto* lw = As<QListWidget>(this);
    return lw ? (int)lw->selectedItems().size() : LB_ERR;
}
int CListBox::SetSel(int index, BOOL select) {
    auto* lw = As<QListWidget>(this);
    if (!lw) return LB_ERR;
    QSignalBlocker block(lw);
    // An index of -1 selects or deselects every item.
    if (index == -1) {
        for (int i = 0; i < lw->count(); ++i) lw->item(i)->setSelected(select);
        return 0;
    }
    if (index < 0 || index >= lw->count()) return LB_ERR;
    lw->item(index)->setSelected(select);
    return 0;
}

// ---- CDateTimeCtrl ----
void CDateTimeCtrl::CreateNative(DWORD) {
    auto* de = new QDateEdit();
    // Dates show as year-month-day until SetFormat changes it.
    de->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    de->setCalendarPopup(true);
    de->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(de, &QDateEdit::dateChanged, de, [this](const QDate& date) {
        if (!m_hWnd) return;
        NMDATETIMECHANGE nm{};
        nm.nmhdr = NMHDR{m_hWnd, d->id, DTN_DATETIMECHANGE};
        nm.st = FromQDate(date);
        // The notice lives on the stack, so it is valid only during the SendMessage call; wParam
        // carries the id.
        if (CWnd* p = GetParent()) p->SendMessage(WM_NOTIFY, d->id, (LPARAM)&nm);
    });
    d->widget = de;
}
BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME* t) {
    auto* de = As<QDateEdit>(this);
    QDate date = ToQDate(t);
    // Fails without a widget or for a null or invalid date.
    if (!de || !date.isValid()) return FALSE;
    QSignalBlocker block(de);
    de->setDate(date);
    // TRUE only when the widget now holds exactly the given date.
    return de->date() == date;
}
DWORD CDateTimeCtrl::GetTime(SYSTEMTIME* t) const {
    auto* de = As<QDateEdit>(this);
    // Returns 0 on success and 1 when the widget or the pointer is missing.
    if (!de || !t) return 1;
    *t = FromQDate(de->date());
    return 0;
}
BOOL CDateTimeCtrl::SetRange(const SYSTEMTIME* minT, const SYSTEMTIME* maxT) {
    auto* de = As<QDateEdit>(this);
    if (!de) return FALSE;
    // A null pointer leaves that bound as it was.
    if (minT) de->setMinimumDate(ToQDate(minT));
    if (maxT) de->setMaximumDate(ToQDate(maxT));
    return TRUE;
}
BOOL CDateTimeCtrl::SetFormat(const char* format) {
    auto* de = As<QDateEdit>(this);
    if (!de || !format) return FALSE;
    de->setDisplayFormat(QString::fromUtf8(format));
    return TRUE;
}

// ---- CMonthCalCtrl ----
void CMonthCalCtrl::CreateNative(DWORD) {
    auto* cal = new QCalendarWidget();
    cal->setFocusPolicy(Qt::StrongFocus);
    cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    auto notify = [this, cal](UINT code) {
        if (!m_hWnd) return;
        NMSELCHANGE nm{};
        nm.nmhdr = NMHDR{m_hWnd, d->id, code};
        // The selection is a single day, so start and end get the same date.
        nm.stSelStart = nm.stSelEnd = FromQDate(cal->selectedDate());
        if (CWnd* p = GetParent()) p->SendMessage(WM_NOTIFY, d->id, (LPARAM)&nm);
    };
    QObject::connect(cal, &QCalendarWidget::selectionChanged, cal,
                     [notify] { notify(MCN_SELCHANGE); });
    // A selection change sends MCN_SELCHANGE; activation sends MCN_SELECT.
    QObject::connect(cal, &QCalendarWidget::activated, cal, [notify] { notify(MCN_SELECT); });
    d->widget = cal;
}
BOOL CMonthCalCtrl::SetCurSel(const SYSTEMTIME* t) {
    auto* cal = As<QCalendarWidget>(this);
    QDate date = ToQDate(t);
    if (!cal || !date.isValid()) return FALSE;
    // Blocked so a program selection notifies nothing.
    QSignalBlocker block(cal);
    cal->setSelectedDate(date);
    return cal->selectedDate() == date;
}
BOOL CMonthCalCtrl::GetCurSel(SYSTEMTIME* t) const {
    auto* cal = As<QCalendarWidget>(this);
    if (!cal || !t) return FALSE;
    *t = FromQDate(cal->selectedDate());
    return TRUE;
}
BOOL CMonthCalCtrl::SetRange(const SYSTEMTIME* minT, const SYSTEMTIME* maxT) {
    auto* cal = As<QCalendarWidget>(this);
    if (!cal) return FALSE;
    if (minT) cal->setMinimumDate(ToQDate(minT));
    if (maxT) cal->setMaximumDate(ToQDate(maxT));
    return TRUE;
}

// ---- CProgressCtrl ----
void CProgressCtrl::CreateNative(DWORD) {
    auto* pb = new QProgressBar();
    // Starts at 0 to 100, showing no text.
    pb->setRange(0, 100);
    pb->setValue(0);
    pb->setTextVisible(false);
    d->widget = pb;
}
void CProgressCtrl::SetRange32(int lower, int upper) {
    // An upper bound below the lower one collapses the range to the lower bound.
    if (auto* pb = As<QProgressBar>(this)) pb->setRange(lower, std::max(lower, upper));
}
void CProgressCtrl::GetRange(int& lower, int& upper) const {
    auto* pb = As<QProgressBar>(this);
    lower = pb ? pb->minimum() : 0;
    upper = pb ? pb->maximum() : 0;
}
int CProgressCtrl::SetPos(int pos) {
    auto* pb = As<QProgressBar>(this);
    if (!pb) return 0;
    // The max with the minimum keeps a value below the range, as the bar reports after a reset,
    // from being returned.
    int old = std::max(pb->value(), pb->minimum());
    // The new position is clamped to the range; the old one is returned.
    pb->setValue(std::clamp(pos, pb->minimum(), pb->maximum()));
    return old;
}
int CProgressCtrl::GetPos() const {
    auto* pb = As<QProgressBar>(this);
    return pb ? std::max(pb->value(), pb->minimum()) : 0;
}
int CProgressCtrl::OffsetPos(int delta) {
    // Goes through SetPos, so the result is clamped to the range.
    return SetPos(GetPos() + delta);
}
int CProgressCtrl::SetStep(int step) {
    // Returns the previous step.
    int o = m_step;
    m_step = step;
    return o;
}
int CProgressCtrl::StepIt() {
    auto* pb = As<QProgressBar>(this);
    if (!pb) return 0;
    int old = GetPos();
    int next = old + m_step;
    // Past the maximum the position wraps: range 0 to 100, position 95, step 10 gives 105, then 0
    // + 5 - 1 = 4.
    if (next > pb->maximum()) next = pb->minimum() + (next - pb->maximum()) - 1;
    // A negative step stops at the minimum.
    if (next < pb->minimum()) next = pb->minimum();
    pb->setValue(next);
    return old;
}
