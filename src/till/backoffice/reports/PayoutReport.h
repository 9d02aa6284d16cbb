#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QStringList>

namespace norvik {

class TDM;

// The paid-out report: the pay-outs (POSHEAD rows of type "PO") between two whole days, for all
// clerks or one, with their total. Clerk entries are "number=name" as the form's list holds them
// (the number as stored, right-justified), "All=All" first. Reads the tables read-only, shared;
// main thread; table errors are thrown.
namespace PayoutReport {

// "All=All", then one entry per sales-summary clerk row (category "5") whose number is a whole
// number other than 0, in key order.
QStringList Clerks(TDM &Data);
// The report's lines for the entry Clerk of Clerks ("All=All" for all clerks).
QList<QByteArray> Lines(TDM &Data, const QStringList &Clerks, const QString &Clerk, const QDate &From,
                        const QDate &To);

} // namespace PayoutReport

} // namespace norvik
