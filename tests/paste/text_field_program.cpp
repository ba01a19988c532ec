// A window with one focused line edit, for the paste and text-context tests. It writes the
// field's text to the --report file on every change. --busy-ms makes it a busy program that
// handles the first key (and so reads a pasted text) late; --read-only makes it one that
// never reads a paste.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QLineEdit>
#include <QSaveFile>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

// The order of setup matters: the options shape the field first, the report is connected after the
// initial text, and the window is shown and focused last.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption text(QStringLiteral("text"), "Initial text.", "text");
    const QCommandLineOption caret(QStringLiteral("caret"), "Caret position in UTF-16 units.", "position");
    const QCommandLineOption select(QStringLiteral("select"), "Selection as start,length in UTF-16 units.", "range");
    const QCommandLineOption password(QStringLiteral("password"), "Hide the text like a password field.");
    const QCommandLineOption report(QStringLiteral("report"), "File that receives the text on every change.", "file");
    const QCommandLineOption busy(QStringLiteral("busy-ms"), "Stall this long before the first key.", "ms");
    const QCommandLineOption read_only(QStringLiteral("read-only"), "Take no paste.");
    parser.addOptions({text, caret, select, password, report, busy, read_only});
    parser.process(app);

    QWidget window;
    window.setWindowTitle("text field");
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    if (parser.isSet(password)) field->setEchoMode(QLineEdit::Password);
    // A read-only field can still take the focus and receive the keys, but it ignores the paste
    // and so never asks for the clipboard text.
    field->setReadOnly(parser.isSet(read_only));
    if (parser.isSet(busy)) {
        // A value that is not a number becomes 0, which means no stall.
        const unsigned long stall = parser.value(busy).toULong();
        struct StallFirstKey : QObject {
            unsigned long stall_ms;
            explicit StallFirstKey(unsigned long ms) : stall_ms(ms) {}
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::KeyPress && stall_ms > 0) {
                    // Sleeping on the interface thread blocks the whole program, as a busy one
                    // would be, so the clipboard is read only after the stall.
                    QThread::msleep(stall_ms);
                    // One key press passes this filter for the window and again for the field.
                    // Clearing the value makes the stall happen once.
                    stall_ms = 0;
                }
                // The key is delayed, not swallowed: it still reaches the field.
                return QObject::eventFilter(watched, event);
            }
        };
        app.installEventFilter(new StallFirstKey(stall));
    }
    // Must come before the selection and the caret, since setting the text resets both.
    field->setText(parser.value(text));
    if (parser.isSet(select)) {
        const QStringList range = parser.value(select).split(',');
        // A missing part counts as 0, so "3" alone means start 3 and length 0. When both options
        // are given, the selection wins over the caret.
        field->setSelection(range.value(0).toInt(), range.value(1).toInt());
    } else if (parser.isSet(caret)) {
        field->setCursorPosition(parser.value(caret).toInt());
    }
    if (parser.isSet(report)) {
        const QString path = parser.value(report);
        // Connected after setText, so the initial text produces no report; the file first appears
        // when something changes the field.
        QObject::connect(field, &QLineEdit::textChanged, [path](const QString& current) {
            // QSaveFile writes to a temporary file and puts it in place on commit, so a test
            // polling the path never reads half a text.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly)) return;
            file.write(current.toUtf8());
            file.commit();
        });
    }
    window.resize(400, 80);
    window.show();
    window.activateWindow();
    field->setFocus();
    return app.exec();
}
