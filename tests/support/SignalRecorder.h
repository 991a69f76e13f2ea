#pragma once

// Records every signal of one object, in emission order, as "name(arg, arg, ...)": a table of
// expected texts then states both what was emitted and what was not.
#include <QMetaMethod>
#include <QObject>
#include <QStringList>
#include <QVariant>

namespace quorvantine::testing {

class SignalRecorder : public QObject
{
public:
    explicit SignalRecorder(QObject* source)
    {
        const QMetaObject* meta = source->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            // Each signal reaches its own slot index past QObject's, which qt_metacall reads.
            QMetaObject::connect(source, i, this,
                                 QObject::staticMetaObject.methodCount() + int(watched.size()),
                                 Qt::DirectConnection);
            watched.push_back(method);
        }
    }

    QStringList all() const { return emitted; }
    // Emissions of the signals called `name`.
    QStringList of(const QString& name) const
    {
        QStringList out;
        for (const QString& text : emitted) {
            if (text.startsWith(name + '('))
                out << text;
        }
        return out;
    }
    void clear() { emitted.clear(); }

    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override
    {
        id = QObject::qt_metacall(call, id, arguments);
        if (id < 0 || call != QMetaObject::InvokeMetaMethod)
            return id;
        if (id < int(watched.size()))
            record(watched[size_t(id)], arguments);
        return -1;
    }

private:
    void record(const QMetaMethod& method, void** arguments)
    {
        QStringList values;
        for (int i = 0; i < method.parameterCount(); ++i) {
            const QMetaType type = method.parameterMetaType(i);
            const QVariant value(type, arguments[i + 1]);
            // One-byte numbers would convert to characters.
            if (type.id() == QMetaType::UChar)
                values << QString::number(value.value<uchar>());
            else if (type.id() == QMetaType::Bool)
                values << (value.toBool() ? "true" : "false");
            else
                values << value.toString();
        }
        emitted << QString::fromLatin1(method.name()) + '(' + values.join(", ") + ')';
    }

    std::vector<QMetaMethod> watched;
    QStringList emitted;
};

} // namespace quorvantine::testing
