#pragma once

#include <QDialog>
#include <QImage>

class QLabel;
class QListWidget;
class QPushButton;

namespace norvik {

class StartUpForms;

// "Image": the button editor's picker for picture files with a preview. The caller sets the folder,
// shows the dialog modally and on OK reads the selected file's full path. The list holds the files of
// the mask in any letter case, sorted by name whatever the case. A file that cannot be read (WMF and
// EMF have no reader here, a damaged picture) empties the preview; the caption still names it. One
// instance lives under the start screen (StartUpForms "TfImageBrowser"). Main thread.
class TfImageBrowser : public QDialog {
public:
    explicit TfImageBrowser(QWidget *parent = nullptr);

    // The start-up's maker of the one browser, a child of the start screen.
    static void Register(StartUpForms &forms);
    // That browser; null before the start-up made it.
    static TfImageBrowser *Of(QWidget *screen);

    // "*.bmp", "*.ico", "*.wmf", "*.emf", "*.gif", "*.jpg".
    static const QStringList Mask;

    // Lists the folder's pictures; nothing is selected and the preview is empty.
    void SetFolder(const QString &folder);
    const QString &Folder() const { return m_folder; }
    // The selected file's full path; empty when none is selected.
    QString FileName() const;

    // The selected file: previewed, the caption names it (a bitmap with its size " (80 x 50)").
    void FileListBox1Click();
    // The picture previewed; null when there is none.
    const QImage &Picture() const { return m_picture; }

    QListWidget *FileListBox1;
    QLabel *Image1;
    QPushButton *CM_OK;
    QPushButton *CM_Cancel;

private:
    void showPicture();

    // The design caption and " - ", taken when the form is made.
    QString m_prefix;
    QString m_folder;
    QImage m_picture;
};

} // namespace norvik
