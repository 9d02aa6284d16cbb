/*
 * Interprets the driver's command lines and converts values between text and the engine's types. A
 * line enters through execute, is split at "|" and dispatched by run to a built-in, a bound word
 * or a class table, and its outcome leaves through the single output function as a result or error
 * line. The tables hold callbacks filled in by the bindings, so nothing here knows the sale
 * itself. Assignments are checked in full before the first one is applied. Prompts raised while a
 * command runs draw on a queue of answers guarded by a mutex.
 */
#include "SaleDriver.h"

#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "till/foundation/base/KavTypes.h"
#include "till/print/devices/KavCommDrv.h"

#include <cmath>
#include <exception>

namespace norvik {

namespace DriverValue {

namespace {

// Shared by text and parse, so a date written by the driver can be read back; fractions of a
// second are dropped.
const QString DateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// Being noreturn, it lets parse<bool> end with this call and no return value.
[[noreturn]] void wrongKind(const QString &text, const char *kind)
{
    // Both texts go into one arg call, so a "%2" typed by the user is not taken for a placeholder.
    throw DriverError(QStringLiteral("\"%1\" is not %2").arg(text, QLatin1String(kind)));
}

} // namespace

QString text(const QString &value)
{
    return value;
}

QString text(int value)
{
    return QString::number(value);
}

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString text(Currency value)
{
    // Four decimals are written even when they are zeros: 12.5 becomes "12.5000".
    return QString::fromStdString(value.toFixed(4));
}

QString text(float value)
{
    return QString::number(double(value), 'f', 4);
}

QString text(double value)
{
    return QString::number(value, 'f', 4);
}

QString text(const QDateTime &value)
{
    // An invalid date is written as empty text, which parse<QDateTime> reads back as an invalid
    // date.
    return value.isValid() ? value.toString(DateFormat) : QString();
}

template <> QString parse<QString>(const QString &text)
{
    return text;
}

template <> QByteArray parse<QByteArray>(const QString &text)
{
    return Cp1252::fromUnicode(text);
}

// Accepts surrounding spaces and a sign, but refuses "12.0", empty text and values beyond int.
// Whether the number makes sense is left to the caller.
template <> int parse<int>(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        wrongKind(text, "a whole number");
    return value;
}

// toUShort fails outside its range, so "-1" and "65536" are refused instead of wrapping round.
template <> uint16_t parse<uint16_t>(const QString &text)
{
    bool ok = false;
    const ushort value = text.trimmed().toUShort(&ok);
    if (!ok)
        wrongKind(text, "a whole number from 0 to 65535");
    return value;
}

template <> bool parse<bool>(const QString &text)
{
    // Lower-casing makes "TRUE" and "True" work too; other words, such as "yes", throw.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    wrongKind(text, "true or false");
}

template <> Currency parse<Currency>(const QString &text)
{
    Currency value;
    // The text is passed on untrimmed, so tryParse alone decides which forms count as an amount.
    if (!Currency::tryParse(text.toStdString(), value))
        wrongKind(text, "an amount");
    return value;
}

template <> double parse<double>(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        wrongKind(text, "a number");
    return value;
}

template <> float parse<float>(const QString &text)
{
    return float(parse<double>(text));
}

template <> QDateTime parse<QDateTime>(const QString &text)
{
    // Empty text means no date and is not an error; anything else must match the format exactly.
    if (text.trimmed().isEmpty())
        return QDateTime();
    const QDateTime value = QDateTime::fromString(text.trimmed(), DateFormat);
    if (!value.isValid())
        wrongKind(text, "a date and time (yyyy-MM-dd hh:mm:ss)");
    return value;
}

} // namespace DriverValue

namespace {

// Usage texts of the commands hard-wired in run, printed by runHelp. A new built-in needs an entry
// here as well as a branch there.
const QStringList BuiltIns = {
    QStringLiteral("line|n|FIELD=value|..."), QStringLiteral("line?|n|FIELD"),
    QStringLiteral("pp|n|FIELD=value|..."),   QStringLiteral("pp?|n|FIELD"),
    QStringLiteral("hub|FIELD=value|..."),    QStringLiteral("hub?|FIELD"),
    QStringLiteral("answer|value"),           QStringLiteral("help"),
};

QString exceptionText(const std::exception &e)
{
    // what() is read as UTF-8, the encoding in which DriverError stored its text.
    return QString::fromStdString(e.what());
}

} // namespace

SaleDriver::SaleDriver(Output output)
    : m_output(std::move(output))
{
    // The names serve error messages and help. Count, append and fields stay empty until a binding
    // fills them, and until then the list counts as having no records.
    m_lines.name = QStringLiteral("line");
    m_partPays.name = QStringLiteral("pp");
}

SaleDriver::ClassTable &SaleDriver::bind(const QString &className)
{
    // Map entries do not move when others are added, so a reference returned here stays valid
    // through later binds.
    return m_classes[className];
}

QString SaleDriver::escaped(QString text)
{
    // CR LF must go first, or the two replacements below would turn one line break into two "\n".
    text.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    text.replace(u'\r', QLatin1String("\\n"));
    text.replace(u'\n', QLatin1String("\\n"));
    return text;
}

void SaleDriver::write(const QStringList &fields)
{
    m_output(escaped(fields.join(u'|')));
}

const QString &SaleDriver::Later()
{
    // The leading control character sets the marker apart from ordinary result text, since result
    // recognises it by comparing text.
    static const QString later = QStringLiteral("\x01later");
    return later;
}

// Ends a successful command: empty text prints "=", "5.0000" prints "= 5.0000", and the Later
// marker prints nothing because answer will write the line afterwards.
void SaleDriver::result(const QString &text)
{
    if (text == Later())
        return;
    m_output(text.isEmpty() ? QStringLiteral("=") : QStringLiteral("= ") + escaped(text));
}

QString SaleDriver::errorLine()
{
    // The hub's and the engine's classes by name; the rest by what they are.
    try {
        // Rethrows the exception being handled so that the handlers below can sort it by type.
        // Outside a catch block this would terminate the program. The first matching handler wins,
        // so std::exception has to stay behind the classes derived from it.
        throw;
    } catch (const EClerk &e) {
        return QStringLiteral("! EClerk: ") + exceptionText(e);
    } catch (const EKavGeneralError &e) {
        return QStringLiteral("! EKavGeneralError: ") + exceptionText(e);
    } catch (const EKAVServerClash &e) {
        return QStringLiteral("! EKAVServerClash: ") + exceptionText(e);
    } catch (const EKavCommDriver &e) {
        return QStringLiteral("! EKavCommDriver: ") + exceptionText(e);
    } catch (const AssertionFailure &e) {
        return QStringLiteral("! AssertionFailure: ") + exceptionText(e);
    } catch (const DriverError &e) {
        return QStringLiteral("! saledrv: ") + exceptionText(e);
    } catch (const ConversionError &e) {
        return QStringLiteral("! ConversionError: ") + exceptionText(e);
    } catch (const std::out_of_range &e) {
        return QStringLiteral("! out_of_range: ") + exceptionText(e);
    } catch (const SilentAbort &e) {
        return QStringLiteral("! SilentAbort: ") + exceptionText(e);
    } catch (const std::exception &e) {
        return QStringLiteral("! Exception: ") + exceptionText(e);
    } catch (...) {
        return QStringLiteral("! Exception: unknown exception");
    }
}

// Queued answers go first, oldest first: with "2" and "1" queued, this call returns "2" and the
// next "1". With the queue empty, WaitAnswer is asked if set; otherwise the default is returned.
QString SaleDriver::takeAnswer(const QString &defaultValue)
{
    {
        std::lock_guard lock(m_answerMutex);
        if (!m_answers.isEmpty() || !WaitAnswer)
            return m_answers.isEmpty() ? defaultValue : m_answers.takeFirst();
    }
    // Called after the lock is released, because a wait may last long and queueAnswer needs the
    // same mutex.
    return WaitAnswer().value_or(defaultValue);
}

QString SaleDriver::ask(const QString &prompt, const QString &defaultValue)
{
    // The prompt is written before an answer is sought, so whoever feeds the input can see the
    // question first.
    write({QStringLiteral("ask"), prompt, defaultValue});
    return takeAnswer(defaultValue);
}

void SaleDriver::execute(const QString &line)
{
    QString text = line;
    // Only line ends are removed here; other trailing spaces may belong to a value.
    while (text.endsWith(u'\r') || text.endsWith(u'\n'))
        text.chop(1);
    // A blank line is skipped without any output, not even "=".
    if (text.trimmed().isEmpty())
        return;
    QString error;
    try {
        // Empty parts are kept, so "a||b" has three fields and an argument may be empty.
        run(text.split(u'|'));
        return;
    } catch (...) {
        // errorLine rethrows, so it has to be called inside this handler.
        error = errorLine();
    }
    write({error});
}

// Built-ins are tried first, then bound words, then Class.Member. A bound word named like a
// built-in such as "line" is therefore not reached.
void SaleDriver::run(const QStringList &fields)
{
    // Only the command word is trimmed; arguments keep their spaces.
    const QString command = fields.value(0).trimmed();
    const QStringList args = fields.mid(1);
    if (command == QLatin1String("help") && args.isEmpty())
        return runHelp();
    if (command == QLatin1String("answer")) {
        // "answer|" has one empty argument and queues an empty answer, while "answer" alone has
        // none and is refused.
        if (args.size() != 1)
            throw DriverError(QStringLiteral("answer takes one value"));
        queueAnswer(args[0]);
        return result(QString());
    }
    if (command == QLatin1String("line"))
        return setRecord(m_lines, args);
    if (command == QLatin1String("line?"))
        return getRecord(m_lines, args);
    if (command == QLatin1String("pp"))
        return setRecord(m_partPays, args);
    if (command == QLatin1String("pp?"))
        return getRecord(m_partPays, args);
    if (command == QLatin1String("hub")) {
        if (args.isEmpty())
            throw DriverError(QStringLiteral("hub needs FIELD=value"));
        setFields(m_hubFields, QStringLiteral("hub"), args);
        return result(QString());
    }
    if (command == QLatin1String("hub?")) {
        if (args.size() != 1)
            throw DriverError(QStringLiteral("hub? takes one field name"));
        const auto it = m_hubFields.find(args[0].trimmed());
        if (it == m_hubFields.end())
            throw DriverError(QStringLiteral("hub has no field \"%1\"").arg(args[0]));
        return result(it->second.get());
    }
    // No argument count is checked for a bound word; its call has to do that itself.
    if (const auto own = m_commands.find(command); own != m_commands.end())
        return result(own->second.call(args));
    if (command.contains(u'.'))
        return runClass(command, args);
    throw DriverError(QStringLiteral("Unknown command \"%1\"; help lists the commands").arg(command));
}

void SaleDriver::runHelp()
{
    // Each entry is a "help" line of its own, and the "=" at the end marks the listing as
    // complete. The maps are ordered, so names come out sorted within each table.
    for (const QString &builtIn : BuiltIns)
        write({QStringLiteral("help"), builtIn});
    for (const auto &[word, command] : m_commands)
        write({QStringLiteral("help"), command.usage});
    for (const auto &[className, table] : m_classes) {
        // Parameters become fields of their own, as in help|TPosMain.EditLine|Row|Field|Value.
        for (const auto &[name, op] : table.operations)
            write(QStringList{QStringLiteral("help"), className + u'.' + name} + op.params);
        for (const auto &[name, field] : table.members)
            write({QStringLiteral("help"), className + u'.' + name + (field.set ? QStringLiteral("[=value]")
                                                                             : QString())});
    }
    for (const RecordTable *table : {&m_lines, &m_partPays})
        for (const auto &[name, field] : table->fields)
            write({QStringLiteral("help"), table->name, QStringLiteral("n"),
                   name + (field.set ? QStringLiteral("[=value]") : QString())});
    for (const auto &[name, field] : m_hubFields)
        write({QStringLiteral("help"), QStringLiteral("hub"),
               name + (field.set ? QStringLiteral("[=value]") : QString())});
    result(QString());
}

// Converts and checks a record number counted from 1. With 3 records, writing accepts 1 to 4,
// where 4 means append, and reading accepts 1 to 3. An empty list can only be written at 1.
int SaleDriver::recordIndex(RecordTable &table, const QString &text, bool forWriting)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    const int count = table.count ? table.count() : 0;
    const int last = forWriting ? count + 1 : count;
    if (!ok || n < 1 || n > last)
        throw DriverError(
            QStringLiteral("%1 \"%2\" does not exist (1 to %3)").arg(table.name, text).arg(last));
    return n;
}

// Works in two passes: the first looks up and checks each assignment, the second applies them, so
// a wrong name or value in the last one leaves the record as it was.
void SaleDriver::setRecord(RecordTable &table, const QStringList &args)
{
    if (args.size() < 2)
        throw DriverError(QStringLiteral("%1 needs n and FIELD=value").arg(table.name));
    const int n = recordIndex(table, args[0], true);
    // Every name and value is checked before anything changes.
    QList<std::pair<const RecordField *, QString>> sets;
    for (const QString &assignment : args.mid(1)) {
        // The first "=" separates, so "DESCR=a=b" gives DESCR the value "a=b".
        const qsizetype eq = assignment.indexOf(u'=');
        // Without "=" the position is -1 and left returns the whole text, which the error message
        // then quotes.
        const QString name = assignment.left(eq).trimmed();
        const auto it = table.fields.find(name);
        if (eq < 0 || it == table.fields.end())
            throw DriverError(QStringLiteral("%1 has no field \"%2\"").arg(table.name, name));
        if (!it->second.set)
            throw DriverError(QStringLiteral("%1 field %2 cannot be set").arg(table.name, name));
        const QString value = assignment.mid(eq + 1);
        if (it->second.check)
            it->second.check(value);
        // The pointer into the table stays valid because the map is not changed before the second
        // pass.
        sets.append({&it->second, value});
    }
    // Appending waits until the checks are done, so a refused command leaves no new record behind.
    // As n is at most count + 1, one append is enough.
    if (n > (table.count ? table.count() : 0)) {
        if (!table.append)
            throw DriverError(QStringLiteral("%1 cannot be appended").arg(table.name));
        table.append();
    }
    // Fields are set in the order typed, which matters where one setter affects another field.
    for (const auto &[field, value] : sets)
        field->set(n, value);
    result(QString());
}

void SaleDriver::getRecord(RecordTable &table, const QStringList &args)
{
    if (args.size() != 2)
        throw DriverError(QStringLiteral("%1? takes n and one field name").arg(table.name));
    // Reading does not accept count + 1, since that record does not exist yet.
    const int n = recordIndex(table, args[0], false);
    const auto it = table.fields.find(args[1].trimmed());
    if (it == table.fields.end())
        throw DriverError(QStringLiteral("%1 has no field \"%2\"").arg(table.name, args[1]));
    result(it->second.get(n));
}

// The two passes of setRecord for fields without a record number; used for the hub's fields and
// for class members. The owner's name serves only the messages.
void SaleDriver::setFields(std::map<QString, Field> &fields, const QString &owner,
                           const QStringList &assignments)
{
    QList<std::pair<const Field *, QString>> sets;
    for (const QString &assignment : assignments) {
        const qsizetype eq = assignment.indexOf(u'=');
        const QString name = assignment.left(eq).trimmed();
        const auto it = fields.find(name);
        if (eq < 0 || it == fields.end())
            throw DriverError(QStringLiteral("%1 has no field \"%2\"").arg(owner, name));
        if (!it->second.set)
            throw DriverError(QStringLiteral("%1.%2 cannot be set").arg(owner, name));
        const QString value = assignment.mid(eq + 1);
        if (it->second.check)
            it->second.check(value);
        sets.append({&it->second, value});
    }
    for (const auto &[field, value] : sets)
        field->set(value);
}

void SaleDriver::runClass(const QString &command, const QStringList &args)
{
    // The first dot ends the class name, so dots in a value, as in Class.Member=1.50, do no harm.
    const qsizetype dot = command.indexOf(u'.');
    const QString className = command.left(dot);
    QString member = command.mid(dot + 1);
    const auto cls = m_classes.find(className);
    if (cls == m_classes.end())
        throw DriverError(QStringLiteral("Unknown class \"%1\"; help lists the commands").arg(className));
    ClassTable &table = cls->second;

    const qsizetype eq = member.indexOf(u'=');
    if (eq >= 0) {
        // Class.Member=value (a value may itself hold "|").
        setFields(table.members, className, {([&] {
                      // run has already split the line at "|", so "C.M=a|b" arrives as member
                      // "M=a" and argument "b". Joining them restores the single assignment
                      // "M=a|b".
                      QStringList all{member};
                      all += args;
                      return all.join(u'|');
                  })()});
        return result(QString());
    }
    // Without arguments a field is looked up first, so it hides an operation of the same name; if
    // there is no such field, the name is tried as an operation.
    if (args.isEmpty()) {
        const auto field = table.members.find(member);
        if (field != table.members.end())
            return result(field->second.get());
    }
    const auto op = table.operations.find(member);
    if (op == table.operations.end())
        throw DriverError(QStringLiteral("%1 has no operation or field \"%2\"").arg(className, member));
    // A last parameter "..." takes any number of further arguments (at least one before it).
    const bool variadic = !op->second.params.isEmpty() && op->second.params.last() == QLatin1String("...");
    // Bindings index their arguments without testing, so this check must come before the call.
    // Parameters Row, Field, Value need exactly three arguments; Code, Qty, "..." would need two
    // or more.
    if (variadic ? args.size() < op->second.params.size() - 1 : args.size() != op->second.params.size())
        throw DriverError(QStringLiteral("%1.%2 takes %3 argument(s) (%4), %5 given")
                              .arg(className, member)
                              .arg(op->second.params.size())
                              .arg(op->second.params.join(QStringLiteral(", ")))
                              .arg(args.size()));
    result(op->second.call(args));
}

} // namespace norvik
