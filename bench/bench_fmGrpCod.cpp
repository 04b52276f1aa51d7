// Opening the code picker on the largest code table (places, thousands of rows): the time from
// exec() until the dialog is up and closed again, with title, levels and the whole tree loaded.
#include "BenchSupport.h"

#include "app/MainModule.h"
#include "data/Database.h"
#include "units/fmGrpCod.h"

#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

QString largestCodeTable(Connection &db)
{
    QString largest;
    int most = -1;
    Recordset tables = db.openRecordset(QStringLiteral("select dmgrp from s_CodeTableDefine"));
    for (; !tables.eof(); tables.moveNext()) {
        const QString name = tables.value(0).toString();
        Recordset rs = db.openRecordset(QStringLiteral("select count(*) from %1").arg(name));
        if (rs.value(0).toInt() > most) {
            most = rs.value(0).toInt();
            largest = name;
        }
    }
    return largest;
}

void BM_OpenCodePickerOnLargestTable(benchmark::State &state)
{
    const ShippedDatabaseCopy database;
    const QString table = largestCodeTable(gcnnDatabase);
    state.SetLabel(table.toStdString());
    fmGrpCod picker(gcnnDatabase);
    for (auto _ : state) {
        picker.l_sDmGrp = table;
        picker.l_SeachText.clear();
        QTimer::singleShot(0, &picker, &QDialog::reject);
        picker.exec();
    }
}
BENCHMARK(BM_OpenCodePickerOnLargestTable)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
