#pragma once

#include "core/base/Currency.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

namespace norvik {

// A command the driver cannot run: unknown names, wrong argument counts, values of the wrong kind.
class DriverError : public std::runtime_error {
public:
    explicit DriverError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// Values as the driver reads and writes them: Currency with 4 decimals, Booleans true/false, dates
// "yyyy-MM-dd hh:mm:ss". Reading a value of the wrong kind throws DriverError.
namespace DriverValue {

QString text(const QString &value);
QString text(int value);
QString text(bool value);
QString text(Currency value);
QString text(float value);
QString text(double value);
QString text(const QDateTime &value);

template <class T> T parse(const QString &text);
template <> QString parse<QString>(const QString &text);
// Text the engine keeps as bytes: its CP1252 encoding.
template <> QByteArray parse<QByteArray>(const QString &text);
template <> int parse<int>(const QString &text);
template <> bool parse<bool>(const QString &text);
template <> Currency parse<Currency>(const QString &text);
template <> float parse<float>(const QString &text);
template <> double parse<double>(const QString &text);
template <> QDateTime parse<QDateTime>(const QString &text);
template <> uint16_t parse<uint16_t>(const QString &text);

} // namespace DriverValue

// The headless driver's command language. One command per line, fields joined by "|":
//   Class.Operation|arg...     an operation of a bound object      Class.Member / Class.Member=value
//   line|n|FIELD=value|...     fields of sale line n (count + 1 appends)   line?|n|FIELD
//   pp|n|FIELD=value|...       the same for part payments                 pp?|n|FIELD
//   hub|FIELD=value|...        per-sale hub fields                        hub?|FIELD
//   answer|value               the answer to the next prompt              help
//   word|arg...                a command of its own word (bindCommand: cell, cell?)
// Each command ends with one line: "= result" ("=" alone when there is none) or
// "! Class: message"; what the engine raised meanwhile comes before it. Bindings are tables, so
// more objects and operations are added as rows.
class SaleDriver {
public:
    using Output = std::function<void(const QString &line)>;

    // An operation: its parameter names (the argument count is checked; a last name "..." takes
    // any number of further arguments) and the call, which
    // returns the result text (DriverValue::text) or an empty string.
    struct Operation {
        QStringList params;
        std::function<QString(const QStringList &args)> call;
    };
    // A readable field; set is empty for one that cannot be written. check throws DriverError for
    // a value that set would refuse, before anything is changed.
    struct Field {
        std::function<QString()> get;
        std::function<void(const QString &value)> set;
        std::function<void(const QString &value)> check;
    };
    struct ClassTable {
        std::map<QString, Operation> operations;
        std::map<QString, Field> members;
    };
    // A field of record n (1 and up) of a numbered list.
    struct RecordField {
        std::function<QString(int n)> get;
        std::function<void(int n, const QString &value)> set;
        std::function<void(const QString &value)> check;
    };
    // A numbered list (sale lines, part payments): its count, how a record is appended, fields.
    struct RecordTable {
        QString name;
        std::function<int()> count;
        std::function<void()> append;
        std::map<QString, RecordField> fields;
    };

    // A command of its own word: its usage for help ("word|ARG|...") and the call, which returns
    // the result text and throws DriverError for bad arguments before anything is changed.
    struct Command {
        QString usage;
        std::function<QString(const QStringList &args)> call;
    };

    explicit SaleDriver(Output output);

    // The table of a class, made on first use.
    ClassTable &bind(const QString &className);
    // Binds (or replaces) the command of a word.
    void bindCommand(const QString &word, Command command) { m_commands[word] = std::move(command); }
    RecordTable &lines() { return m_lines; }
    RecordTable &partPays() { return m_partPays; }
    std::map<QString, Field> &hubFields() { return m_hubFields; }

    // Runs one command line and writes its output; never throws.
    void execute(const QString &line);
    // One line of output (CR LF, CR and LF written as "\n").
    void write(const QStringList &fields);
    // The error line for the exception being handled.
    static QString errorLine();

    // Prompts take their answers from the queue; an empty queue gives the default.
    void queueAnswer(const QString &value)
    {
        std::lock_guard lock(m_answerMutex);
        m_answers << value;
    }
    QString takeAnswer(const QString &defaultValue);
    // With --wait-answers: a prompt finding the queue empty takes the next "answer|" line of the
    // input from here (none at the end of input: the default).
    std::function<std::optional<QString>()> WaitAnswer;
    // Prints "ask|prompt|default" and returns the answer.
    QString ask(const QString &prompt, const QString &defaultValue);
    // The next command line of the input, for a command that runs the commands after it itself
    // (a Total's tender); none at the end of input or without one.
    std::function<std::optional<QString>()> NextCommand;
    // An operation's result given later: the call returning it prints nothing, and the line
    // "= result" is written once it is known (written through answer).
    static const QString &Later();
    void answer(const QString &text) { result(text); }

    // Field helpers for the tables.
    template <class T> static Field valueField(std::function<T &()> ref)
    {
        return {[ref] { return DriverValue::text(ref()); },
                [ref](const QString &v) { ref() = DriverValue::parse<T>(v); },
                [](const QString &v) { (void)DriverValue::parse<T>(v); }};
    }
    template <class T> static Field readOnlyField(std::function<T()> get)
    {
        return {[get] { return DriverValue::text(get()); }, {}, {}};
    }
    // An operation that calls a member function of object: the arguments are read left to right
    // as its parameters' types (a bad one throws DriverError before anything runs) and a result is
    // written as DriverValue::text. params must name every parameter (checked when bound).
    template <class C, class R, class... A>
    static Operation method(C *object, R (C::*call)(A...), QStringList params = {})
    {
        if (params.size() != qsizetype(sizeof...(A)))
            throw std::logic_error("saledrv: an operation's parameter names do not match its call");
        return {std::move(params), [object, call](const QStringList &args) {
                    return invoke(object, call, args, std::index_sequence_for<A...>());
                }};
    }
    template <class T, class R>
    static RecordField recordField(std::function<R &(int n)> at, std::function<T(const R &)> get,
                                   std::function<void(R &, T)> set)
    {
        RecordField f;
        f.get = [at, get](int n) { return DriverValue::text(get(at(n))); };
        if (set) {
            f.set = [at, set](int n, const QString &v) { set(at(n), DriverValue::parse<T>(v)); };
            f.check = [](const QString &v) { (void)DriverValue::parse<T>(v); };
        }
        return f;
    }

private:
    template <class C, class R, class... A, std::size_t... I>
    static QString invoke(C *object, R (C::*call)(A...), const QStringList &args, std::index_sequence<I...>)
    {
        // Braced: the arguments are read left to right.
        std::tuple<std::decay_t<A>...> values{DriverValue::parse<std::decay_t<A>>(args[qsizetype(I)])...};
        const auto apply = [object, call](auto &...v) { return (object->*call)(v...); };
        if constexpr (std::is_void_v<R>) {
            std::apply(apply, values);
            return QString();
        } else {
            return DriverValue::text(std::apply(apply, values));
        }
    }

    void run(const QStringList &fields);
    void runHelp();
    void setRecord(RecordTable &table, const QStringList &fields);
    void getRecord(RecordTable &table, const QStringList &fields);
    void setFields(std::map<QString, Field> &fields, const QString &owner, const QStringList &assignments);
    void runClass(const QString &command, const QStringList &args);
    int recordIndex(RecordTable &table, const QString &text, bool forWriting);
    void result(const QString &text);
    static QString escaped(QString text);

    Output m_output;
    std::map<QString, ClassTable> m_classes;
    RecordTable m_lines;
    RecordTable m_partPays;
    std::map<QString, Field> m_hubFields;
    std::map<QString, Command> m_commands;
    std::mutex m_answerMutex;
    QStringList m_answers;
};

} // namespace norvik
