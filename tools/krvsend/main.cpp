// krvsend: builds a channel message as the server application writes it.
//   krvsend --kind K [--copies C] [--auto 0|1] [--raw 0|1] [--name NAME] [--out FILE] PAYLOAD
//   krvsend --fiscal --selector S --q Q --p P --t T [--cancel] [--x] [--z] [--out FILE]
// P is in ten-thousandths. The message goes to standard output when --out is absent.
#include "krvmessage.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: krvsend --kind K [--copies C] [--auto 0|1] [--raw 0|1] [--name NAME] "
                 "[--out FILE] PAYLOAD_FILE\n"
                 "       krvsend --fiscal --selector S --q Q --p P --t T [--cancel] [--x] [--z] "
                 "[--out FILE]\n");
    return 2;
}

bool toNumber(const QString& text, qint64 min, qint64 max, qint64& value) {
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok && value >= min && value <= max;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    qint64 kind = -1, copies = 1, autoPrint = 0, raw = 1;
    qint64 selector = 0, q = 0, p = 0, t = 0;
    bool fiscal = false, cancel = false, x = false, z = false;
    QString name, out, payloadFile;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](qint64 min, qint64 max, qint64& target) {
            return i + 1 < args.size() && toNumber(args[++i], min, max, target);
        };
        bool ok = true;
        if (a == QLatin1String("--kind"))
            ok = value(0, 255, kind);
        else if (a == QLatin1String("--copies"))
            ok = value(0, 255, copies);
        else if (a == QLatin1String("--auto"))
            ok = value(0, 255, autoPrint);
        else if (a == QLatin1String("--raw"))
            ok = value(0, 255, raw);
        else if (a == QLatin1String("--selector"))
            ok = value(INT32_MIN, INT32_MAX, selector);
        else if (a == QLatin1String("--q"))
            ok = value(INT32_MIN, INT32_MAX, q);
        else if (a == QLatin1String("--p"))
            ok = value(INT64_MIN, INT64_MAX, p);
        else if (a == QLatin1String("--t"))
            ok = value(0, 255, t);
        else if (a == QLatin1String("--fiscal"))
            fiscal = true;
        else if (a == QLatin1String("--cancel"))
            cancel = true;
        else if (a == QLatin1String("--x"))
            x = true;
        else if (a == QLatin1String("--z"))
            z = true;
        else if (a == QLatin1String("--name") && i + 1 < args.size())
            name = args[++i];
        else if (a == QLatin1String("--out") && i + 1 < args.size())
            out = args[++i];
        else if (!a.startsWith(QLatin1String("--")) && payloadFile.isEmpty())
            payloadFile = a;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "krvsend: bad argument %s\n", a.toLocal8Bit().constData());
            return usage();
        }
    }

    QByteArray content;
    if (fiscal) {
        krvmessage::FiscalRecord record;
        record.selector = static_cast<std::int32_t>(selector);
        record.q = static_cast<std::int32_t>(q);
        record.p = p;
        record.t = static_cast<std::uint8_t>(t);
        record.cancel = cancel;
        record.x = x;
        record.z = z;
        content = krvmessage::Content(9, 1, 0, 0, krvmessage::FiscalPayload(record));
    } else {
        if (kind < 0 || payloadFile.isEmpty())
            return usage();
        QFile file(payloadFile);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "krvsend: cannot read %s\n",
                         payloadFile.toLocal8Bit().constData());
            return 1;
        }
        content =
            krvmessage::Content(static_cast<int>(kind), static_cast<int>(copies),
                                static_cast<int>(autoPrint), static_cast<int>(raw), file.readAll());
    }
    const QByteArray message = krvmessage::Envelope(content, name);

    QFile target;
    const bool opened = out.isEmpty()
                            ? target.open(stdout, QIODevice::WriteOnly)
                            : (target.setFileName(out), target.open(QIODevice::WriteOnly));
    if (!opened || target.write(message) != message.size() || !target.flush()) {
        std::fprintf(stderr, "krvsend: cannot write %s\n",
                     out.isEmpty() ? "standard output" : out.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
