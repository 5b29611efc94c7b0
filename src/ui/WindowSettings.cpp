/*
 * Keeps the window's remembered choices in a QSettings store under one key per field, grouped as
 * steps, parameters, output and files. Reading starts from the struct's defaults and overwrites a
 * field only when its stored value is present and of the expected form, so a missing or malformed
 * key keeps its default. Writing stores every field on each call. Booleans are stored as Qt bool
 * values, the frame rate as the text "pal" or "ntsc", and folders as QStrings decoded from the
 * file system's byte encoding.
 */
#include "ui/WindowSettings.h"

#include <cmath>
#include <limits>

#include <QFile>
#include <QSettings>

namespace orvandel {

namespace {

// The keys, grouped as the window groups its controls.
constexpr char DuplicatesKey[] = "steps/duplicateRemoval";
constexpr char FieldsKey[] = "steps/fieldsCorrection";
constexpr char OrderKey[] = "steps/orderCorrection";
constexpr char SmoothingKey[] = "steps/smoothing";
constexpr char WithoutBinningKey[] = "steps/withoutBinning";
constexpr char RetimeKey[] = "steps/retime";
constexpr char MaxIntervalKey[] = "parameters/maxTimeInterval";
constexpr char BacktrackKey[] = "parameters/backtrackRecords";
constexpr char FrameRateKey[] = "parameters/frameRate";  // "ntsc" or "pal"
constexpr char OverrideKey[] = "parameters/overrideFrameRate";
constexpr char OverridePeriodKey[] = "parameters/framePeriod";
constexpr char FinalOnlyKey[] = "output/finalOnly";
constexpr char OutputFolderKey[] = "output/folder";
constexpr char LastFolderKey[] = "files/lastFolder";

// Only the exact texts "true" and "false" change the value; any other text, such as "1" or "yes",
// leaves it unchanged.
void ReadBool(QSettings& store, const char* key, bool& value) {
    const QVariant stored = store.value(QLatin1String(key));
    if (!stored.isValid()) return;
    const QString text = stored.toString();
    if (text == QLatin1String("true")) value = true;
    if (text == QLatin1String("false")) value = false;
}

void ReadInteger(QSettings& store, const char* key, int32_t& value) {
    bool ok = false;
    // toLongLong clears ok for non-numeric text.
    const qlonglong stored = store.value(QLatin1String(key)).toLongLong(&ok);
    // The range check keeps an out-of-range number such as 3000000000, which is above 2147483647,
    // from wrapping: the field keeps its default instead.
    if (ok && stored >= std::numeric_limits<int32_t>::min() && stored <= std::numeric_limits<int32_t>::max())
        value = static_cast<int32_t>(stored);
}

void ReadPath(QSettings& store, const char* key, std::string& value) {
    const QVariant stored = store.value(QLatin1String(key));
    // encodeName turns the path into the local file name encoding as bytes; WriteWindowSettings
    // reverses this with decodeName.
    if (stored.isValid()) value = QFile::encodeName(stored.toString()).toStdString();
}

} // namespace

WindowSettings ReadWindowSettings(QSettings& store) {
    WindowSettings settings;
    ReadBool(store, DuplicatesKey, settings.duplicates);
    ReadBool(store, FieldsKey, settings.fields);
    ReadBool(store, OrderKey, settings.order);
    ReadBool(store, SmoothingKey, settings.smoothing);
    ReadBool(store, WithoutBinningKey, settings.withoutBinning);
    ReadBool(store, RetimeKey, settings.retime);
    ReadInteger(store, MaxIntervalKey, settings.maxTimeInterval);
    ReadInteger(store, BacktrackKey, settings.backtrackRecords);
    // Any stored text other than exactly "pal", including a missing key, gives NTSC.
    settings.pal = store.value(QLatin1String(FrameRateKey)).toString() == QLatin1String("pal");
    ReadBool(store, OverrideKey, settings.overrideFrameRate);
    bool ok = false;
    const double period = store.value(QLatin1String(OverridePeriodKey)).toDouble(&ok);
    if (ok && std::isfinite(period)) settings.overrideFramePeriod = period;
    // This must run after the override flag is read: the period is kept only while the override is
    // on and is otherwise forced to 0 whatever was stored.
    if (!settings.overrideFrameRate) settings.overrideFramePeriod = 0.0;
    ReadBool(store, FinalOnlyKey, settings.finalOnly);
    ReadPath(store, OutputFolderKey, settings.outputFolder);
    ReadPath(store, LastFolderKey, settings.lastFolder);
    return settings;
}

void WriteWindowSettings(QSettings& store, const WindowSettings& settings) {
    store.setValue(QLatin1String(DuplicatesKey), settings.duplicates);
    store.setValue(QLatin1String(FieldsKey), settings.fields);
    store.setValue(QLatin1String(OrderKey), settings.order);
    store.setValue(QLatin1String(SmoothingKey), settings.smoothing);
    store.setValue(QLatin1String(WithoutBinningKey), settings.withoutBinning);
    store.setValue(QLatin1String(RetimeKey), settings.retime);
    store.setValue(QLatin1String(MaxIntervalKey), settings.maxTimeInterval);
    store.setValue(QLatin1String(BacktrackKey), settings.backtrackRecords);
    // Stored as text so that ReadWindowSettings can match "pal" exactly.
    store.setValue(QLatin1String(FrameRateKey), settings.pal ? QStringLiteral("pal") : QStringLiteral("ntsc"));
    store.setValue(QLatin1String(OverrideKey), settings.overrideFrameRate);
    store.setValue(QLatin1String(OverridePeriodKey), settings.overrideFramePeriod);
    store.setValue(QLatin1String(FinalOnlyKey), settings.finalOnly);
    // An empty outputFolder is written as an empty string and read back as empty.
    store.setValue(QLatin1String(OutputFolderKey), QFile::decodeName(QByteArray::fromStdString(settings.outputFolder)));
    store.setValue(QLatin1String(LastFolderKey), QFile::decodeName(QByteArray::fromStdString(settings.lastFolder)));
}

} // namespace orvandel
