/*
 * Shows one person's record as pages: two RecordForms over the A01 and A37 tables, a PhotoPage and
 * one SetGrid per information set, all sharing one EditorContext. A navigation list and a stack of
 * pages are kept in step by index. load() reads the person through LoadPerson, and showPerson
 * fills every page and marks it saved. save() runs validate, confirmNoDuplicate and write in that
 * order; each step can stop with a message and put the focus on the field at fault. Closing by
 * button, key or window frame goes through reject, which asks before unsaved changes are lost.
 */
#include "editor/FrmPersonEditor.h"

#include "app/MessageBox.h"
#include "app/WidgetRoutines.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "editor/PersonChecks.h"
#include "editor/PhotoPage.h"
#include "editor/PinyinInitials.h"
#include "editor/RecordForm.h"
#include "editor/SetGrid.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kTitle = QStringLiteral("人员信息维护");
const QString kName = QStringLiteral("A0101");
const QString kInitials = QStringLiteral("A0102");
const QString kSex = QStringLiteral("A0104");
const QString kBirth = QStringLiteral("A0107");
const QString kCardKind = QStringLiteral("A0183");
const QString kCardNumber = QStringLiteral("A0184");
// The set the report demands at least one row of (the export refuses persons without it).
const char kRequiredSet[] = "A24";
const QString kNotReportable = QStringLiteral("尚未填写专家类别信息，数据上报时会被拒绝。");
// One colour for both warnings: the navigation entry of an empty required set, and the note after
// a save that cannot yet be reported.
const QColor kWarningColor(0xB0, 0x40, 0x00);

// findTable's result is dereferenced as it is, so `name` must be a table the schema defines; the
// callers pass only fixed names.
const TableDef &table(const char *name)
{
    return *findTable(QLatin1String(name));
}

// The area resizes the content to its own width, so a long form scrolls vertically instead of
// stretching the window.
QWidget *scrolled(QWidget *content)
{
    auto *area = new QScrollArea;
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
}

// The object name lets the button be found by name; the text's &-letter gives it an Alt shortcut.
QPushButton *addButton(QDialogButtonBox *box, const char *name, const QString &text, QDialogButtonBox::ButtonRole role)
{
    QPushButton *button = box->addButton(text, role);
    button->setObjectName(QLatin1String(name));
    button->setFocusPolicy(Qt::TabFocus);  // a click leaves the focus in the field the clerk was in
    return button;
}
} // namespace

// The picker lambda captures `db` by reference, so the Connection must outlive the dialog. Any
// mode other than 0 edits a stored person. The constructor only builds widgets; reading the person
// is left to load() so that a failure can be reported before the window is shown.
FrmPersonEditor::FrmPersonEditor(Connection &db, int mode, const QString &personId, const QString &photoPath,
                                 QWidget *parent)
    : QDialog(parent), m_context(db, [&db](QWidget *owner, const QString &table, const QString &search, QString &code, QString &caption) {
          return PickWithCodeWindow(db, owner, table, search, code, caption);
      }), m_personId(personId), m_photoPath(photoPath), m_isNew(mode == 0)
{
    setObjectName(QStringLiteral("FrmPersonEditor"));
    setModal(true);
    buildWindow();
}

FrmPersonEditor::~FrmPersonEditor() = default;

// Every page goes through addPage, which appends a stack page and a list row together, so row i
// always names page i; updateSetEntry and the two-way connection below depend on that.
void FrmPersonEditor::buildWindow()
{
    m_nav = new QListWidget(this);
    m_nav->setObjectName(QStringLiteral("lstSets"));
    m_nav->setToolTip(QStringLiteral("Ctrl+PgDn / Ctrl+PgUp：下一页 / 上一页"));
    m_nav->setSpacing(2);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("stkPages"));
    m_basic = new RecordForm(table("A01"), m_context, 3);
    m_basic->markRequired(kName, QStringLiteral("必须填写"));
    m_contact = new RecordForm(table("A37"), m_context, 2);
    addPage(scrolled(m_basic), QStringLiteral("基本情况"));
    addPage(scrolled(m_contact), QStringLiteral("通讯信息"));
    m_photo = new PhotoPage(QDir(m_photoPath).filePath(m_personId + QStringLiteral(".jpg")));
    addPage(m_photo, QStringLiteral("照片"));
    for (const TableDef *set : InformationSets()) {
        auto *grid = new SetGrid(*set, m_context);
        m_sets << grid;
        addPage(grid, set->caption);
        connect(grid, &SetGrid::edited, this, [this, grid] { updateSetEntry(grid); });
    }
    // Each caption is measured with a sample suffix of a two-digit count and the star. The list is
    // then wide enough for the longest text updateSetEntry can write, up to 99 rows, and its width
    // does not change as counts appear.
    int widest = 0;
    for (int i = 0; i < m_nav->count(); ++i)
        widest = qMax(widest, m_nav->fontMetrics().horizontalAdvance(m_nav->item(i)->text() + QStringLiteral("（99） *")));
    m_nav->setFixedWidth(widest + 2 * m_nav->frameWidth() + 16);
    // The two connections keep list and stack in step both ways. They cannot loop, because neither
    // widget emits its signal when the index is already current.
    connect(m_nav, &QListWidget::currentRowChanged, m_pages, &QStackedWidget::setCurrentIndex);
    connect(m_pages, &QStackedWidget::currentChanged, m_nav, [this](int page) { m_nav->setCurrentRow(page); });
    m_nav->setCurrentRow(0);

    auto *buttons = new QDialogButtonBox(this);
    connect(addButton(buttons, "cmdSave", QStringLiteral("保存(&S)"), QDialogButtonBox::ActionRole),
            &QPushButton::clicked, this, &FrmPersonEditor::save);
    // OK saves first and stays open when the save fails. A record that is not reportable is still
    // accepted once the clerk has been told.
    connect(addButton(buttons, "cmdOk", QStringLiteral("确定(&O)"), QDialogButtonBox::AcceptRole),
            &QPushButton::clicked, this, [this] {
                if (!save())
                    return;
                if (!isReportable())
                    MsgBox(QStringLiteral("人员信息已保存。\n%1").arg(kNotReportable), kTitle, MsgIcon::Information);
                accept();
            });
    connect(addButton(buttons, "cmdCancel", QStringLiteral("关闭(&C)"), QDialogButtonBox::RejectRole),
            &QPushButton::clicked, this, &FrmPersonEditor::reject);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("lblStatus"));
    m_note->setWordWrap(true);

    auto *body = new QHBoxLayout;
    body->addWidget(m_nav);
    body->addWidget(m_pages, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_note, 1);
    bottom->addWidget(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(bottom);
    // Ctrl+Tab and Ctrl+Shift+Backtab duplicate Ctrl+PgDn and Ctrl+PgUp; all four wrap around
    // through movePage.
    const auto shortcut = [this](const QKeySequence &keys, int by) {
        auto *key = new QShortcut(keys, this);
        connect(key, &QShortcut::activated, this, [this, by] { movePage(by); });
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), 1);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1);
    // The platform's Save key saves without closing, the same as the 保存 button.
    auto *saveKey = new QShortcut(QKeySequence::Save, this);
    connect(saveKey, &QShortcut::activated, this, &FrmPersonEditor::save);

    // Every edit clears the note, so a "saved at" time is never shown beside changes made after
    // it. Set grids clear it through updateSetEntry.
    connect(m_basic, &RecordForm::edited, this, &FrmPersonEditor::basicEdited);
    for (RecordForm *form : {m_basic, m_contact})
        connect(form, &RecordForm::edited, m_note, &QLabel::clear);
    connect(m_photo, &PhotoPage::edited, m_note, &QLabel::clear);
    // The initials field is assumed to be a QLineEdit. Typing non-blank text there stops automatic
    // filling from the name; rubbing it out to blank turns automatic filling back on.
    auto *initials = static_cast<QLineEdit *>(m_basic->field(kInitials));
    connect(initials, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_initialsTyped = !text.trimmed().isEmpty();
    });
    // Wide enough for most set pages, but never beyond the screen.
    const QSize room = screen() ? screen()->availableSize() * 0.95 : QSize(1180, 720);
    // The window uses 1180×720 at most, and never more than 95% of the available screen; 1180×720
    // is also the fallback when no screen is known.
    resize(qMin(1180, room.width()), qMin(720, room.height()));
}

// The plain caption is also stored under Qt::UserRole, so that updateSetEntry can rebuild the text
// after the count or the star has been added to it.
void FrmPersonEditor::addPage(QWidget *page, const QString &caption)
{
    m_pages->addWidget(page);
    auto *entry = new QListWidgetItem(caption, m_nav);
    entry->setData(Qt::UserRole, caption);
}

// Example: a set captioned X with 3 rows shows "X（3）". The required set with 0 rows shows "X *" in
// the warning colour; that set's entry always carries the tooltip, whatever its row count. Any
// grid edit also clears the note.
void FrmPersonEditor::updateSetEntry(SetGrid *grid)
{
    QListWidgetItem *entry = m_nav->item(m_pages->indexOf(grid));
    const int rows = int(grid->rows().size());
    const QString caption = entry->data(Qt::UserRole).toString();
    const bool required = grid->set().name == QLatin1String(kRequiredSet);
    entry->setText(rows > 0 ? QStringLiteral("%1（%2）").arg(caption).arg(rows)
                            : caption + (required ? QStringLiteral(" *") : QString()));
    entry->setForeground(required && rows == 0 ? QBrush(kWarningColor) : QBrush());
    entry->setToolTip(required ? QStringLiteral("数据上报要求至少有一条%1").arg(caption) : QString());
    m_note->clear();
}

void FrmPersonEditor::movePage(int by)
{
    // Adding count keeps the left operand non-negative, because C++ % keeps the sign of a negative
    // operand. With 10 pages, going back from page 0 gives (0 - 1 + 10) % 10 = 9.
    const int page = (m_pages->currentIndex() + by + m_pages->count()) % m_pages->count();
    m_pages->setCurrentIndex(page);
    QWidget *shown = m_pages->currentWidget();
    // On a set page, the focus goes to its table rather than to the first focusable child.
    if (auto *grid = qobject_cast<SetGrid *>(shown)) {
        grid->grid()->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    // The first field of the page that takes the focus from the keyboard.
    for (QWidget *w = shown->nextInFocusChain(); w != shown; w = w->nextInFocusChain()) {
        if (shown->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(shown) && w->isEnabled()) {
            w->setFocus(Qt::ShortcutFocusReason);
            return;
        }
    }
}

// When no grid exists for the required set, the record counts as reportable.
bool FrmPersonEditor::isReportable() const
{
    const SetGrid *required = setGrid(QLatin1String(kRequiredSet));
    return !required || !required->rows().isEmpty();
}

void FrmPersonEditor::showNote(const QString &text, bool warning)
{
    m_note->setText(text);
    m_note->setStyleSheet(warning ? QStringLiteral("color: %1;").arg(kWarningColor.name()) : QString());
}

// A read error is reported and load() returns false, so run() never shows the window.
bool FrmPersonEditor::load()
{
    PersonData data;
    try {
        data = LoadPerson(m_context.db(), m_personId);
    } catch (const DbError &e) {
        MsgBox(QStringLiteral("读取人员信息时出错：\n%1").arg(e.description()), kTitle, MsgIcon::Critical);
        return false;
    }
    // The unit goes into the loaded values before showPerson, which marks everything it shows as
    // saved.
    if (m_isNew && !m_newPersonUnit.isEmpty())
        data.a01.insert(QStringLiteral("A01B00"), m_newPersonUnit);
    // For an edit, an empty A01 record means the person was not found.
    if (!m_isNew && data.a01.isEmpty()) {
        MsgBox(QStringLiteral("没有找到要修改的人员，可能已被删除。"), kTitle, MsgIcon::Information);
        return false;
    }
    showPerson(data);
    m_basic->focusField(kName);  // the clerk types the name first, and a new person starts with it
    return true;
}

void FrmPersonEditor::showPerson(const PersonData &data)
{
    m_basic->setValues(data.a01);
    m_contact->setValues(data.a37);
    for (SetGrid *grid : m_sets) {
        grid->setRows(data.sets.value(grid->set().name));
        updateSetEntry(grid);
    }
    const QString name = m_basic->value(kName).toString();
    const QString initials = m_basic->value(kInitials).toString();
    // Initials that match what PinyinInitials makes from the stored name count as generated, so
    // they keep following the name; any other non-empty initials count as written by the clerk and
    // are left alone.
    m_initialsTyped = !initials.isEmpty() && initials != PinyinInitials(name);
    m_shownName = name;
    markSaved();
    updateCaption();
}

void FrmPersonEditor::updateCaption()
{
    const QString name = m_basic->value(kName).toString();
    setWindowTitle(QStringLiteral("人员信息 - %1").arg(name.isEmpty() ? QStringLiteral("（新增人员）") : name));
}

// Runs on every edit of the basic form; the comparison with m_shownName filters out changes to
// fields other than the name.
void FrmPersonEditor::basicEdited()
{
    const QString name = m_basic->value(kName).toString();
    if (name == m_shownName)
        return;  // another field changed
    // m_shownName is updated before setValue below, so if setValue emits edited, the re-entry
    // stops at the name check.
    m_shownName = name;
    updateCaption();
    if (m_initialsTyped)
        return;
    const QString initials = PinyinInitials(name);
    if (m_basic->value(kInitials).toString() != initials)
        m_basic->setValue(kInitials, initials);
}

// A linear search by set name; returns nullptr when no grid has that name.
SetGrid *FrmPersonEditor::setGrid(const QString &set) const
{
    for (SetGrid *grid : m_sets)
        if (grid->set().name == set)
            return grid;
    return nullptr;
}

bool FrmPersonEditor::isModified() const
{
    if (m_basic->isModified() || m_contact->isModified() || m_photo->isModified())
        return true;
    return std::any_of(m_sets.cbegin(), m_sets.cend(), [](const SetGrid *grid) { return grid->isModified(); });
}

// m_savedKey holds name, sex and birth date as just loaded or saved; confirmNoDuplicate compares
// against it.
void FrmPersonEditor::markSaved()
{
    m_basic->markSaved();
    m_contact->markSaved();
    for (SetGrid *grid : m_sets)
        grid->markSaved();
    m_savedKey = {{kName, m_basic->value(kName)}, {kSex, m_basic->value(kSex)}, {kBirth, m_basic->value(kBirth)}};
}

// A number of the citizen identity number's shape is checked whatever the kind of document: with a
// kind that carries that number a wrong one is refused; with another kind, or none, it may be kept.
bool FrmPersonEditor::checkIdCard()
{
    const QString number = m_basic->value(kCardNumber).toString();
    const bool cardKind = IsResidentCardKind(m_basic->value(kCardKind).toString());
    // Nothing is checked when the number is empty, or when there is no resident card kind and the
    // number does not have the identity-number shape.
    if (number.isEmpty() || (!cardKind && !LooksLikeIdNumber(number)))
        return true;
    const IdCardInfo card = CheckIdCard(number);
    // With a resident card kind, an invalid number is refused outright.
    if (!card.valid && cardKind) {
        MsgBox(QStringLiteral("证件号码有误：%1").arg(card.error), kTitle, MsgIcon::Warning);
        m_basic->focusField(kCardNumber);
        return false;
    }
    // Without that kind, a number of the right shape that fails the check may be kept once the
    // clerk confirms it.
    if (!card.valid) {
        if (confirmOdd(QStringLiteral("证件号码像是居民身份证号码，但%1").arg(card.error)))
            return true;
        m_basic->focusField(kCardNumber);
        return false;
    }
    // When the kind is missing and the clerk declines, or another kind is set, the number is
    // accepted without comparing it with birth date or sex.
    if (!cardKind && !confirmIdCardKind(card))
        return true;  // another document that happens to have such a number
    return checkCardAgainstRecord(card);
}

// A valid identity number without a kind of document: offers to record it as a resident identity card.
bool FrmPersonEditor::confirmIdCardKind(const IdCardInfo &card)
{
    // A kind that is already filled in is never overwritten.
    if (!m_basic->value(kCardKind).isNull())
        return false;
    const MsgResult answer = MsgBox(QStringLiteral("证件号码 %1 是有效的居民身份证号码，但没有填写“有效证件类别”。\n\n"
                                                   "把“有效证件类别”设为“居民身份证”吗？").arg(card.number),
                                    kTitle, MsgIcon::Question, MsgButtons::YesNo);
    if (answer != MsgResult::Yes)
        return false;
    m_basic->setValue(kCardKind, QLatin1String(kResidentCardKind));
    return true;
}

// Fills birth date and sex from the number when they are empty; asks when they disagree with it.
bool FrmPersonEditor::checkCardAgainstRecord(const IdCardInfo &card)
{
    // The number is rewritten when it differs from the card's number, so what is stored is the
    // text CheckIdCard returned.
    if (card.number != m_basic->value(kCardNumber).toString())
        m_basic->setValue(kCardNumber, card.number);
    // Empty fields are filled from the card first, so the comparison below can only find values
    // the clerk typed in.
    if (m_basic->value(kBirth).isNull())
        m_basic->setValue(kBirth, card.birthDate);
    if (m_basic->value(kSex).isNull())
        m_basic->setValue(kSex, card.sexCode);
    QStringList disagree;
    if (m_basic->value(kBirth).toDate() != card.birthDate)
        disagree << QStringLiteral("出生日期应为 %1").arg(DateText(card.birthDate));
    const QString sex = m_basic->value(kSex).toString();
    // Sex is compared only when it is coded "1" or "2"; any other code, such as "9", passes.
    if ((sex == QLatin1String("1") || sex == QLatin1String("2")) && sex != card.sexCode)
        disagree << QStringLiteral("性别应为%1").arg(card.sexCode == QLatin1String("1") ? QStringLiteral("男") : QStringLiteral("女"));
    if (disagree.isEmpty())
        return true;
    const MsgResult answer = MsgBox(QStringLiteral("按身份证号码，%1，与填写的不一致。\n\n仍然保存吗？").arg(disagree.join(QStringLiteral("，"))),
                                    kTitle, MsgIcon::Question, MsgButtons::YesNo);
    if (answer == MsgResult::Yes)
        return true;
    m_basic->focusField(kCardNumber);
    return false;
}

bool FrmPersonEditor::checkContact()
{
    // The two postcode columns are checked in this order. The message takes its caption from the
    // A37 schema, and the focus goes to the first bad one.
    for (const char *postcode : {"A3704", "A3714"}) {
        const QString text = m_contact->value(QLatin1String(postcode)).toString();
        if (!text.isEmpty() && !IsPostcode(text)) {
            MsgBox(QStringLiteral("“%1”应为 6 位数字。").arg(table("A37").column(QLatin1String(postcode))->caption),
                   kTitle, MsgIcon::Warning);
            m_contact->focusField(QLatin1String(postcode));
            return false;
        }
    }
    const QString mail = m_contact->value(QStringLiteral("A3708")).toString();
    if (!mail.isEmpty() && !IsPlausibleEmail(mail)) {
        MsgBox(QStringLiteral("“电子邮箱”的格式不正确，应形如 zhangsan@example.com。"), kTitle, MsgIcon::Warning);
        m_contact->focusField(QStringLiteral("A3708"));
        return false;
    }
    return true;
}

// The checks run in order and && stops at the first failure, which has already shown its message
// and placed the focus.
bool FrmPersonEditor::validate()
{
    if (m_basic->value(kName).isNull()) {
        MsgBox(QStringLiteral("请输入姓名。"), kTitle, MsgIcon::Warning);
        m_basic->focusField(kName);
        return false;
    }
    return m_basic->checkDates(kTitle) && checkIdCard() && checkContact() && checkPlausibleDates();
}

// Impossible dates are refused; odd ones are shown one after the other, each of which the clerk may keep.
bool FrmPersonEditor::checkPlausibleDates()
{
    // Current rows of every set are gathered by set name, modified or not, so that
    // CheckPersonDates can compare dates across sets.
    QHash<QString, QList<RowValues>> sets;
    for (const SetGrid *grid : m_sets)
        sets.insert(grid->set().name, grid->rows());
    // Problems are handled in the order CheckPersonDates returns them. The first refusal, or the
    // first odd date the clerk does not keep, ends the check.
    for (const DateProblem &problem : CheckPersonDates(m_basic->values(), sets)) {
        if (problem.refusal) {
            MsgBox(problem.message, kTitle, MsgIcon::Warning);
            focusProblem(problem.table, problem.row, problem.column);
            return false;
        }
        if (!confirmOdd(problem.message)) {
            focusProblem(problem.table, problem.row, problem.column);
            return false;
        }
    }
    return true;
}

// Asks whether to keep something odd but possible; what the clerk kept once is not asked again.
bool FrmPersonEditor::confirmOdd(const QString &message)
{
    // The exact message text is the key, so after a changed value the clerk is asked again; kept
    // answers last as long as this window.
    if (m_keptOdd.contains(message))
        return true;
    if (MsgBox(message + QStringLiteral("\n\n请核对。仍然保存吗？"), kTitle, MsgIcon::Warning, MsgButtons::YesNo) != MsgResult::Yes)
        return false;
    m_keptOdd.insert(message);
    return true;
}

// Problems in A01 focus the field, and problems in a set show the row. Problems in any other table
// move no focus.
void FrmPersonEditor::focusProblem(const QString &table, int row, const QString &column)
{
    if (table == QLatin1String("A01"))
        m_basic->focusField(column);
    else if (SetGrid *grid = setGrid(table))
        grid->showRow(row);
}

bool FrmPersonEditor::confirmNoDuplicate()
{
    const RowValues key{{kName, m_basic->value(kName)}, {kSex, m_basic->value(kSex)}, {kBirth, m_basic->value(kBirth)}};
    // A new person is always checked. A stored one is checked only when name, sex or birth date
    // has changed since the last load or save; an edit of the phone alone queries nothing.
    if (!m_isNew && key == m_savedKey)
        return true;  // asked already, or the stored person is as it was
    const QStringList others = FindDuplicatePersons(m_context.db(), m_personId, m_basic->values());
    if (others.isEmpty())
        return true;
    const MsgResult answer = MsgBox(
        QStringLiteral("数据库中已有姓名、性别和出生日期都相同的人员：\n%1\n\n可能是同一个人。仍然保存吗？").arg(others.join(QLatin1Char('\n'))),
        kTitle, MsgIcon::Warning, MsgButtons::YesNo);
    if (answer == MsgResult::Yes)
        return true;
    m_basic->focusField(kName);
    return false;
}

bool FrmPersonEditor::save()
{
    // A QPointer becomes null if the widget is destroyed while the message boxes of the checks are
    // open.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    try {
        // Database errors thrown by the checks are caught here; write() handles its own.
        if (!validate() || !confirmNoDuplicate() || !write())
            return false;
    } catch (const DbError &e) {
        MsgBox(QStringLiteral("检查人员信息时出错：\n%1").arg(e.description()), kTitle, MsgIcon::Critical);
        return false;
    }
    // From now on the record is stored: later saves update it, and the duplicate check uses the
    // key just saved.
    m_isNew = false;
    markSaved();
    const QString saved = QStringLiteral("已于 %1 保存。").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    if (isReportable())
        showNote(saved, false);
    else
        showNote(saved + kNotReportable, true);
    // The message boxes of the checks may have moved the focus; it goes back only to a widget that
    // is still shown in this window.
    if (focus && focus->isVisible() && focus->window() == this)
        focus->setFocus(Qt::OtherFocusReason);  // the clerk goes on where he was
    return true;
}

// Writes the database in one transaction, the photo beside it; on failure nothing is changed.
bool FrmPersonEditor::write()
{
    SaveRequest request;
    request.id = m_personId;
    request.isNew = m_isNew;
    request.data.a01 = m_basic->values();
    request.data.a37 = m_contact->values();
    for (const SetGrid *grid : m_sets) {
        request.data.sets.insert(grid->set().name, grid->rows());
        // All rows of every set are sent, while changedSets names only the grids with edits.
        if (grid->isModified())
            request.changedSets << grid->set().name;
    }
    QString error;
    // The photo is prepared before the database is touched, so a photo failure stops the save with
    // nothing written.
    if (!m_photo->prepare(error)) {
        MsgBox(QStringLiteral("保存人员信息时出错，没有保存任何改动：\n%1").arg(error), kTitle, MsgIcon::Critical);
        return false;
    }
    try {
        // The value SavePerson returns is put into A01098 of the basic form.
        m_basic->setValue(QStringLiteral("A01098"), SavePerson(m_context.db(), request));
    } catch (const DbError &e) {
        // A failed database write discards the prepared photo as well.
        m_photo->discard();
        MsgBox(QStringLiteral("保存人员信息时出错，数据库中的信息没有改动：\n%1").arg(e.description()), kTitle,
               MsgIcon::Critical);
        return false;
    }
    // The photo is committed only after the database, and a failure there is only a warning: the
    // save still counts as done.
    if (!m_photo->commit(error))
        MsgBox(QStringLiteral("人员信息已保存，但照片没有保存：\n%1").arg(error), kTitle, MsgIcon::Warning);
    return true;
}

void FrmPersonEditor::reject()
{
    // Yes closes only when the save succeeds, No closes without saving, and Cancel keeps the
    // window open.
    if (isModified()) {
        const MsgResult answer = MsgBox(QStringLiteral("人员信息已修改，是否保存？"), kTitle, MsgIcon::Question,
                                        MsgButtons::YesNoCancel);
        if (answer == MsgResult::Cancel || (answer == MsgResult::Yes && !save()))
            return;
    }
    QDialog::reject();
}

void FrmPersonEditor::keyPressEvent(QKeyEvent *event)
{
    // Enter goes on to the next field and never presses the default button: a stray Enter
    // must not save and close. A button that has the focus still takes Enter itself.
    if (!EnterToTab(event, focusWidget()))
        QDialog::keyPressEvent(event);
}

void FrmPersonEditor::closeEvent(QCloseEvent *event)
{
    // The close is ignored and passed to reject, so closing from the window frame asks the same
    // question; QDialog::reject hides the window when it is allowed to close.
    event->ignore();
    reject();
}

// Returns 0 when there is no open connection, when building the window throws, or when load()
// fails; otherwise it returns ExecModal's result. The unit is set before load(), as load()
// requires.
int PersonEditorWindow::run()
{
    if (!m_connection || !m_connection->isOpen()) {
        MsgBox(QStringLiteral("没有打开的数据库，不能编辑人员信息。"), kTitle, MsgIcon::Critical);
        return 0;
    }
    std::unique_ptr<FrmPersonEditor> window;
    try {
        window = std::make_unique<FrmPersonEditor>(*m_connection, m_editMode, m_personId, m_photoPath);
    } catch (const DbError &e) {
        MsgBox(QStringLiteral("打开人员信息窗口时出错：\n%1").arg(e.description()), kTitle, MsgIcon::Critical);
        return 0;
    }
    window->setNewPersonUnit(m_unitCode);
    return window->load() ? ExecModal(*window) : 0;
}

// The PersonEditor interface is given the concrete window implementation.
std::unique_ptr<PersonEditor> CreateEditorWindow()
{
    return std::make_unique<PersonEditorWindow>();
}
