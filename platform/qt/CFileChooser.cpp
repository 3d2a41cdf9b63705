/*
 * Shows one folder at a time and lets the user pick or type a file in it, keeping names as raw
 * bytes and turning them into text just for display. After construction, moves to another folder
 * go through SetFolder, which makes the path absolute and has Refresh rebuild the list for the
 * chosen file type. A file taken from the list is put in the name field and goes on to accept, as
 * a typed name does. There a folder is entered and the dialog stays open, while a file must pass
 * the open or save checks before its path is stored and the dialog closes.
 */
#include "CFileChooser.h"

#include "FileNameText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The row's role that holds the entry's name as bytes, and whether it is a
// folder.
constexpr int NameBytesRole = Qt::UserRole + 1;
constexpr int IsFolderRole = Qt::UserRole + 2;

QString ToText(const std::string& bytes) {
    return QString::fromStdString(FileNameToText(bytes));
}

// The way back from ToText for what the user types, so that a "\xHH" in a field becomes the single
// byte it was shown for.
std::string FromText(const QString& text) {
    return FileNameFromText(text.toStdString());
}

// stat follows symbolic links, so a link to a folder counts as a folder. A failing stat gives
// false.
bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Because stat follows links, a link whose target is gone counts as not existing.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// `path` without "." parts, ".." taken back over the part before it and
// doubled slashes; stays absolute when it was.
std::string Normalized(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Runs up to and including start == size, where the part is empty and dropped, so a trailing
    // slash changes nothing. "/a//b/../c" is cut into "", "a", "", "b", ".." and "c"; "b" is taken
    // back, and "/a/c" is left.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            // At the root there is nothing to take back, so "/.." stays "/". The work is on the
            // text alone: links are not followed, and the part before ".." need not exist.
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    // Each part gets its own leading slash, so the result is absolute whatever was passed in, and
    // has no trailing slash except for the root itself. Code that searches for the last slash
    // relies on this.
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    return result.empty() ? "/" : result;
}

// A full path replaces the folder; anything else is taken from it: "/home/a" with "../b" gives
// "/home/b", and with an empty name it gives the folder itself.
std::string Joined(const std::string& folder, const std::string& name) {
    if (!name.empty() && name[0] == '/')
        return Normalized(name);
    return Normalized(folder + "/" + name);
}

std::string CurrentFolder() {
    std::string buffer(4096, '\0');
    // ERANGE means that the path does not fit, so the buffer doubles (4096, 8192, ...) until it
    // does. Any other failure, such as a current folder that was deleted, falls back to the root.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return "/";
        buffer.resize(buffer.size() * 2);
    }
    // Going through c_str cuts the string at the path's end; the buffer itself would carry its
    // zero padding along.
    return buffer.c_str();
}

std::string LastPart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

CFileChooser::CFileChooser(QWidget* parent, const Options& options, std::vector<Filter> filters)
    : QDialog(parent), m_options(options), m_filters(std::move(filters)) {
    setWindowTitle(options.open ? tr("Open") : tr("Save As"));
    setSizeGripEnabled(true);
    auto* grid = new QGridLayout(this);

    auto* lookIn = new QLabel(tr("Look &in:"), this);
    m_folderEdit = new QLineEdit(this);
    m_folderEdit->setObjectName(QStringLiteral("lookInEdit"));
    lookIn->setBuddy(m_folderEdit);
    m_upButton = new QToolButton(this);
    m_upButton->setObjectName(QStringLiteral("toParentButton"));
    m_upButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    m_upButton->setToolTip(tr("Parent Directory (Alt+Up)"));
    grid->addWidget(lookIn, 0, 0);
    grid->addWidget(m_folderEdit, 0, 1);
    grid->addWidget(m_upButton, 0, 2);

    m_model = new QStandardItemModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("listView"));
    m_list->setModel(m_model);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets eventFilter see the list's keys before the list handles them.
    m_list->installEventFilter(this);
    grid->addWidget(m_list, 1, 0, 1, 3);

    auto* nameLabel = new QLabel(tr("File &name:"), this);
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("fileNameEdit"));
    nameLabel->setBuddy(m_nameEdit);
    grid->addWidget(nameLabel, 2, 0);
    grid->addWidget(m_nameEdit, 2, 1, 1, 2);

    auto* typesLabel = new QLabel(tr("Files of type:"), this);
    m_types = new QComboBox(this);
    m_types->setObjectName(QStringLiteral("fileTypeCombo"));
    for (const Filter& filter : m_filters)
        m_types->addItem(filter.description);
    typesLabel->setBuddy(m_types);
    grid->addWidget(typesLabel, 3, 0);
    grid->addWidget(m_types, 3, 1, 1, 2);
    // The combo box is hidden but still exists; FilterIndex looks at m_filters first and gives -1
    // in this case.
    if (m_filters.empty()) {
        typesLabel->hide();
        m_types->hide();
    }

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName(QStringLiteral("buttonBox"));
    m_buttons->button(QDialogButtonBox::Ok)->setText(options.open ? tr("&Open") : tr("&Save"));
    // Enter is taken by keyPressEvent, which knows the widget it was meant for.
    for (QAbstractButton* button : m_buttons->buttons())
        if (auto* push = qobject_cast<QPushButton*>(button)) {
            push->setAutoDefault(false);
            push->setDefault(false);
        }
    grid->addWidget(m_buttons, 4, 0, 1, 3);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &CFileChooser::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CFileChooser::reject);
    connect(m_upButton, &QToolButton::clicked, this, &CFileChooser::GoUp);
    connect(m_list, &QListView::doubleClicked, this,
            [this](const QModelIndex& index) { ActivateRow(index.row()); });
    // The name field follows the current row, but a folder's row leaves it alone, so a typed name
    // survives moving across folders. The connection lasts because Refresh empties the model
    // instead of replacing it, which would give the list a new selection model.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                if (index.isValid() && !index.data(IsFolderRole).toBool())
                    m_nameEdit->setText(index.data().toString());
            });
    // Connected after the types were added: the first item added becomes current and would call
    // FilterChosen, replacing the caller's default suffix before the user had chosen anything.
    connect(m_types, &QComboBox::currentIndexChanged, this, &CFileChooser::FilterChosen);

    // Refresh needs the folder line, the Up button, the model and the type list, so the first
    // listing waits until they are all made.
    m_folder = CurrentFolder();
    Refresh();
    m_nameEdit->setFocus();
    resize(560, 380);
}

int CFileChooser::FilterIndex() const {
    return m_filters.empty() ? -1 : m_types->currentIndex();
}

QDir CFileChooser::directory() const {
    return QDir(QFile::decodeName(QByteArray::fromStdString(m_folder)));
}

void CFileChooser::setDirectory(const QString& folder) {
    SetFolder(FromText(folder));
}

void CFileChooser::selectFile(const QString& name) {
    SetFileName(FromText(name));
}

// The folder is taken relative to the one shown, so "..", a row's name and a full path all work.
// It is not checked here: one that cannot be opened becomes the current folder with an empty list.
void CFileChooser::SetFolder(const std::string& folder) {
    m_folder = Joined(m_folder, folder);
    Refresh();
}

void CFileChooser::SetFileName(const std::string& name) {
    std::string file = name;
    // A full path is split, so "/home/u/a.sfc" lists "/home/u" and leaves "a.sfc" in the field.
    // When the folder does not exist, the whole path stays in the field and the shown folder does
    // not change.
    if (!name.empty() && name[0] == '/') {
        const std::string full = Normalized(name);
        const size_t slash = full.rfind('/');
        // For "/a.sfc" the last slash is at 0 and the text before it is empty, so the root is
        // named outright.
        const std::string folder = slash == 0 ? "/" : full.substr(0, slash);
        if (IsFolder(folder)) {
            SetFolder(folder);
            file = full.substr(slash + 1);
        }
    }
    m_nameEdit->setText(ToText(file));
    // A proposed name is typed over, or kept with Enter.
    m_nameEdit->selectAll();
}

// Without file types every name matches. A type without patterns matches nothing.
bool CFileChooser::Matches(const std::string& name) const {
    const int index = FilterIndex();
    if (index < 0 || size_t(index) >= m_filters.size())
        return true;
    for (const std::string& pattern : m_filters[size_t(index)].patterns) {
        // "*.*" has to be caught before fnmatch, which would insist on a dot and leave out a name
        // such as "README".
        if (pattern == "*" || pattern == "*.*")
            return true;
        // Letter case is ignored, so "GAME.SFC" is listed under "*.sfc".
        if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            return true;
    }
    return false;
}

// Lists the folder: its folders first, then the files the chosen type
// takes, each group in name order; hidden entries (a leading dot) are left
// out, as in the toolkit's dialog.
void CFileChooser::Refresh() {
    m_folderEdit->setText(ToText(m_folder));
    m_upButton->setEnabled(m_folder != "/");
    std::vector<std::string> folders;
    std::vector<std::string> files;
    if (DIR* dir = ::opendir(m_folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            // The name is copied because the next readdir may overwrite the entry.
            const std::string name = entry->d_name;
            if (name.empty() || name[0] == '.')
                continue;
            // The test needs the full path, as the folder shown need not be the process's current
            // one. Folders skip the type's patterns; otherwise the user could not get into them.
            if (IsFolder(Joined(m_folder, name)))
                folders.push_back(name);
            else if (Matches(name))
                files.push_back(name);
        }
        ::closedir(dir);
    }
    // The order is by byte value, so "Zoo" comes before "apple".
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    m_model->clear();
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    auto add = [&](const std::string& name, bool folder) {
        auto* item = new QStandardItem(folder ? folderIcon : fileIcon, ToText(name));
        // ActivateRow and GoUp work with these bytes and not with the text shown, which may hold
        // "\xHH" in place of a byte.
        item->setData(QByteArray::fromStdString(name), NameBytesRole);
        item->setData(folder, IsFolderRole);
        m_model->appendRow(item);
    };
    for (const std::string& name : folders)
        add(name, true);
    for (const std::string& name : files)
        add(name, false);
}

void CFileChooser::GoUp() {
    if (m_folder == "/")
        return;
    // Must be read before SetFolder changes m_folder: leaving "/a/b" keeps "b" to look for in the
    // list of "/a".
    const std::string child = LastPart(m_folder);
    SetFolder("..");
    // The folder just left stays current, so that Up and Enter go back.
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->item(row)->data(NameBytesRole).toByteArray().toStdString() == child) {
            m_list->setCurrentIndex(m_model->index(row, 0));
            break;
        }
}

void CFileChooser::ActivateRow(int row) {
    QStandardItem* item = m_model->item(row);
    if (!item)
        return;
    // A copy, because SetFolder below rebuilds the model and deletes the item along with its data.
    const std::string name = item->data(NameBytesRole).toByteArray().toStdString();
    if (item->data(IsFolderRole).toBool()) {
        SetFolder(name);
        m_nameEdit->clear();
        return;
    }
    // The file goes through the name field and accept, so that it meets the same checks as a typed
    // one.
    m_nameEdit->setText(ToText(name));
    accept();
}

void CFileChooser::FolderLineEntered() {
    // A relative entry starts from the folder shown, not from the process's current folder.
    const std::string folder = Joined(m_folder, FromText(m_folderEdit->text()));
    if (IsFolder(folder)) {
        SetFolder(folder);
        m_nameEdit->setFocus();
    } else {
        // The shown folder is kept, and so is the typed text, which can then be corrected.
        QMessageBox::warning(this, windowTitle(),
                             tr("%1\nDirectory not found.").arg(ToText(folder)));
    }
}

// A save dialog with a default extension takes that of the file type
// chosen, when the type names one ("*.ips").
void CFileChooser::FilterChosen(int index) {
    // A caller that gave no default suffix never gets one from here, and open dialogs do not use
    // it.
    if (!m_options.open && !m_options.defaultSuffix.empty() && index >= 0 &&
        size_t(index) < m_filters.size() && !m_filters[size_t(index)].patterns.empty()) {
        // Only the first pattern counts: "*.ips" gives "ips" and "*.tar.gz" gives "tar.gz". "*.*"
        // has a wildcard after the dot and "*." has nothing there, so both leave the previous
        // suffix in place.
        const std::string& first = m_filters[size_t(index)].patterns.front();
        if (first.size() > 2 && first.compare(0, 2, "*.") == 0 &&
            first.find_first_of("*?[", 2) == std::string::npos)
            m_options.defaultSuffix = first.substr(2);
    }
    // The rows depend on the chosen type through Matches, so the list is read anew even when the
    // suffix stays.
    Refresh();
}

std::string CFileChooser::ResolveTyped(const QString& typed) const {
    return Joined(m_folder, FromText(typed.trimmed()));
}

void CFileChooser::accept() {
    if (m_nameEdit->text().trimmed().isEmpty()) {
        // With nothing typed, only the list's current row can be meant, and only while the list
        // has the focus. In any other case the dialog just stays open.
        const QModelIndex current = m_list->currentIndex();
        if (m_list->hasFocus() && current.isValid())
            ActivateRow(current.row());
        return;
    }
    std::string path = ResolveTyped(m_nameEdit->text());
    // Tested ahead of the open and save rules, so that a typed folder such as ".." is entered and
    // not given back as the chosen file.
    if (IsFolder(path)) {
        SetFolder(path);
        m_nameEdit->clear();
        return;
    }
    if (m_options.open) {
        // Without mustExist a path that does not exist is accepted too, and the caller has to
        // expect it.
        if (m_options.mustExist && !Exists(path)) {
            QMessageBox::warning(
                this, windowTitle(),
                tr("%1\nFile not found.\nPlease verify the correct file name was given.")
                    .arg(ToText(LastPart(path))));
            return;
        }
    } else {
        const std::string name = LastPart(path);
        // "patch" with the suffix "ips" becomes "patch.ips", while "patch.v2" stays, since a dot
        // anywhere in the name counts as an extension. This comes before the overwrite question,
        // which must be about the final name.
        if (!m_options.defaultSuffix.empty() && name.find('.') == std::string::npos)
            path += "." + m_options.defaultSuffix;
        const size_t slash = path.rfind('/');
        // The path is absolute, so a slash is always found; one at 0 means that the file lies in
        // the root.
        if (!IsFolder(slash == 0 ? "/" : path.substr(0, slash))) {
            QMessageBox::warning(this, windowTitle(),
                                 tr("%1\nDirectory not found.").arg(ToText(path)));
            return;
        }
        // No is the preset button, so a hasty Enter does not replace the file. Anything but Yes
        // returns to the open dialog with the name still in place.
        if (m_options.confirmOverwrite && Exists(path) &&
            QMessageBox::warning(
                this, windowTitle(),
                tr("%1 already exists.\nDo you want to replace it?").arg(ToText(LastPart(path))),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    // Stored only once all checks have passed, so the path stays empty when the dialog is
    // cancelled.
    m_chosen = path;
    QDialog::accept();
}

// Enter acts on the widget it was pressed in: a folder line goes to its
// folder, the list enters the folder or takes the file of its current row,
// and anywhere else the name field's file is taken. Alt+Up goes to the
// parent folder.
void CFileChooser::keyPressEvent(QKeyEvent* event) {
    // Enter on the number pad arrives with KeypadModifier, so that must be let through as well.
    // Enter with Shift, Ctrl or Alt goes on to QDialog.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            QWidget* focus = focusWidget();
            if (focus == m_folderEdit) {
                FolderLineEntered();
            } else if (focus == m_list && m_list->currentIndex().isValid()) {
                ActivateRow(m_list->currentIndex().row());
            } else if (focus == m_buttons->button(QDialogButtonBox::Cancel)) {
                // The buttons are no longer default buttons, so Enter on Cancel has to be handled
                // here or it would end in accept.
                reject();
            } else {
                accept();
            }
            return;
        }
    }
    if (event->key() == Qt::Key_Up && event->modifiers() == Qt::AltModifier) {
        GoUp();
        return;
    }
    // QDialog still handles the rest, such as Escape, which rejects the dialog.
    QDialog::keyPressEvent(event);
}

// Backspace and Alt+Up in the list go to the parent folder (the list would
// otherwise take them as a search by name and a move up).
bool CFileChooser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier) ||
            (key->key() == Qt::Key_Up && key->modifiers() == Qt::AltModifier)) {
            GoUp();
            // Reports the key as handled, which keeps it from the list.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
