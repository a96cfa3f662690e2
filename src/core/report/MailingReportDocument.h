#pragma once

#include "core/report/MailingReport.h"

#include <QImage>
#include <QSize>
#include <QString>

// A mailing's report as a person reads it: the charts first (recipients per state, deliveries
// over time), then the tables of counts and of failures by reply code and by domain. The same
// pictures serve the window, the PDF and the HTML file.
namespace MailingReportDocument {

// The colour of a state in every chart.
QColor StateColour(int state);
// Horizontal bars, one per state, with its count.
QImage StateChart(const MailingReport &report, const QSize &size);
// Accepted messages per interval, from the first to the last.
QImage DeliveryChart(const MailingReport &report, const QSize &size);

// The whole report as HTML; with embedded pictures as data: URLs, else as "chart:states" and
// "chart:deliveries" for a document that holds them as resources.
QString Html(const MailingReport &report, bool embedPictures);

// Writes the report as PDF (A4) or as one self-contained HTML file, whole or not at all.
// Raise EFCreateError.
void WritePdf(const MailingReport &report, const QString &path);
void WriteHtml(const MailingReport &report, const QString &path);

} // namespace MailingReportDocument
