// The file chooser behind CFileDialog: a dialog of our own that reads the
// folder with POSIX calls, so that every entry is listed whatever bytes its
// name holds, and gives back the chosen path as those bytes.
//
// Names that are not valid UTF-8 are shown, and may be typed, with "\xHH"
// for each byte that is not (platform/FileNameText.h).
#pragma once

#include <QDialog>
#include <QDir>
#include <QStringList>

#include <string>
#include <vector>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QListView;
class QStandardItemModel;
class QToolButton;

class CFileChooser : public QDialog {
public:
    struct Options {
        bool open = true;             // an open dialog; else a save dialog
        bool mustExist = false;       // open: only a file that exists is taken
        bool confirmOverwrite = true; // save: asks before an existing file is taken
        std::string defaultSuffix;    // save: added to a name without an extension
    };
    // One file type of the type list: its description as shown and its
    // patterns ("*.sfc").
    struct Filter {
        QString description;
        std::vector<std::string> patterns;
    };

    CFileChooser(QWidget* parent, const Options& options, std::vector<Filter> filters);

    // The folder shown, as the file system's bytes; SetFolder lists another.
    const std::string& Folder() const { return m_folder; }
    void SetFolder(const std::string& folder);
    // Puts `name` (bytes: a name in the folder, or a path) in the name field.
    void SetFileName(const std::string& name);
    // The full path chosen, as bytes, once the dialog was accepted.
    const std::string& ChosenPath() const { return m_chosen; }
    // The file type chosen: 0 for the first.
    int FilterIndex() const;
    const std::string& DefaultSuffix() const { return m_options.defaultSuffix; }

    // The names the file dialogs of the toolkit use, for the tests' hooks.
    QDir directory() const;
    void setDirectory(const QString& folder);
    void selectFile(const QString& name);

    // Takes the name field's file (or enters the folder it names), with the
    // must-exist and overwrite rules; stays open when the name is not taken.
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();
    void GoUp();
    void ActivateRow(int row);
    void FolderLineEntered();
    void FilterChosen(int index);
    bool Matches(const std::string& name) const;
    std::string ResolveTyped(const QString& typed) const;

    Options m_options;
    std::vector<Filter> m_filters;
    std::string m_folder;
    std::string m_chosen;
    QLineEdit* m_folderEdit;
    QToolButton* m_upButton;
    QListView* m_list;
    QStandardItemModel* m_model;
    QLineEdit* m_nameEdit;
    QComboBox* m_types;
    QDialogButtonBox* m_buttons;
};
