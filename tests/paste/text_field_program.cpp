// A window with one focused line edit, for the paste and text-context tests. It writes the
// field's text to the --report file on every change.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QLineEdit>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption text(QStringLiteral("text"), "Initial text.", "text");
    const QCommandLineOption caret(QStringLiteral("caret"), "Caret position in UTF-16 units.", "position");
    const QCommandLineOption select(QStringLiteral("select"), "Selection as start,length in UTF-16 units.", "range");
    const QCommandLineOption password(QStringLiteral("password"), "Hide the text like a password field.");
    const QCommandLineOption report(QStringLiteral("report"), "File that receives the text on every change.", "file");
    parser.addOptions({text, caret, select, password, report});
    parser.process(app);

    QWidget window;
    window.setWindowTitle("text field");
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    if (parser.isSet(password)) field->setEchoMode(QLineEdit::Password);
    field->setText(parser.value(text));
    if (parser.isSet(select)) {
        const QStringList range = parser.value(select).split(',');
        field->setSelection(range.value(0).toInt(), range.value(1).toInt());
    } else if (parser.isSet(caret)) {
        field->setCursorPosition(parser.value(caret).toInt());
    }
    if (parser.isSet(report)) {
        const QString path = parser.value(report);
        QObject::connect(field, &QLineEdit::textChanged, [path](const QString& current) {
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
