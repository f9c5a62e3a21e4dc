#include "records/RecordStore.h"

#include "kernel/AtomicFile.h"
#include "records/JsonHistory.h"
#include "records/Sql.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>
#include <atomic>

namespace pv {

namespace sql {

QString Reason(const QSqlError& e) {
  QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
  return text.isEmpty() ? QStringLiteral("the database gave no reason") : text;
}

bool Exec(QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* error, QSqlQuery* result) {
  QSqlQuery q(db);
  // PostgreSQL prepares no schema statements: those go as they are.
  if (values.isEmpty()) {
    if (!q.exec(sql)) {
      if (error) *error = Reason(q.lastError());
      return false;
    }
    if (result) *result = std::move(q);
    return true;
  }
  if (!q.prepare(sql)) {
    if (error) *error = Reason(q.lastError());
    return false;
  }
  for (const QVariant& v : values) {
    // An empty text is stored as one, never as NULL.
    if (v.typeId() == QMetaType::QString && v.toString().isNull()) q.addBindValue(QStringLiteral(""));
    else q.addBindValue(v);
  }
  if (!q.exec()) {
    if (error) *error = Reason(q.lastError());
    return false;
  }
  if (result) *result = std::move(q);
  return true;
}

// A write transaction takes the store's write lock at its start, so that
// two writers wait for each other instead of failing or numbering two rows
// alike. SQLite: its write lock at once (two tools that both read first and
// then write would otherwise fail one of them with "database is locked").
// PostgreSQL: one advisory lock for the whole store, held to the commit.
bool BeginWrite(QSqlDatabase& db, QString* error) {
  if (db.driverName() == QLatin1String("QSQLITE")) {
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return true;
    if (error) *error = Reason(q.lastError());
    return false;
  }
  if (!db.transaction()) {
    if (error) *error = Reason(db.lastError());
    return false;
  }
  QSqlQuery q(db);
  if (q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7460236)"))) return true;
  if (error) *error = Reason(q.lastError());
  db.rollback();
  return false;
}

bool Commit(QSqlDatabase& db, QString* error) {
  if (db.commit()) return true;
  if (error) *error = Reason(db.lastError());
  db.rollback();
  return false;
}

} // namespace sql

namespace {

std::atomic<int> gConnections{0};

using sql::BeginWrite;
using sql::Exec;
QString SqlReason(const QSqlError& e) { return sql::Reason(e); }

// Version 0 (an empty file) to 1.
const char* const kSchema1[] = {
    "CREATE TABLE schema_version (version INTEGER NOT NULL)",
    "CREATE TABLE meta (name VARCHAR(64) PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE write_records ("
    " id BIGINT PRIMARY KEY,"
    " recorded_at VARCHAR(32) NOT NULL,"
    " command VARCHAR(64) NOT NULL,"
    " fingerprint VARCHAR(16) NOT NULL,"
    " fingerprint_after VARCHAR(16) NOT NULL,"
    " blank INTEGER NOT NULL,"
    " label VARCHAR(64) NOT NULL,"
    " model VARCHAR(16) NOT NULL,"
    " device_code INTEGER NOT NULL,"
    " variant INTEGER NOT NULL,"
    " hardware_revision INTEGER NOT NULL,"
    " spare INTEGER NOT NULL,"
    " cells TEXT NOT NULL,"
    " digest VARCHAR(64) NOT NULL)",
    "CREATE INDEX write_records_unit ON write_records (fingerprint, label, id)",
    "CREATE INDEX write_records_after ON write_records (fingerprint_after, label, id)",
    "CREATE TABLE unit_labels (fingerprint VARCHAR(16) PRIMARY KEY, label VARCHAR(64) NOT NULL)",
    "INSERT INTO schema_version (version) VALUES (1)",
};

// 1 to 2: the factory's events and their rows.
const char* const kSchema2[] = {
    "CREATE TABLE factory_records ("
    " id BIGINT PRIMARY KEY,"
    " uid VARCHAR(120) NOT NULL UNIQUE,"
    " kind VARCHAR(32) NOT NULL,"
    " station VARCHAR(64) NOT NULL,"
    " operator VARCHAR(64) NOT NULL,"
    " model VARCHAR(16) NOT NULL,"
    " fingerprint VARCHAR(16) NOT NULL,"
    " fingerprint_after VARCHAR(16) NOT NULL,"
    " label VARCHAR(64) NOT NULL,"
    " started_at VARCHAR(32) NOT NULL,"
    " ended_at VARCHAR(32) NOT NULL,"
    " outcome VARCHAR(16) NOT NULL,"
    " reason TEXT NOT NULL,"
    " details TEXT NOT NULL)",
    "CREATE INDEX factory_records_unit ON factory_records (fingerprint, label)",
    "CREATE INDEX factory_records_model ON factory_records (model, started_at)",
    "CREATE TABLE factory_rows ("
    " record_uid VARCHAR(120) NOT NULL,"
    " seq INTEGER NOT NULL,"
    " step VARCHAR(64) NOT NULL,"
    " item VARCHAR(32) NOT NULL,"
    " value DOUBLE PRECISION,"
    " text VARCHAR(256) NOT NULL,"
    " low DOUBLE PRECISION,"
    " high DOUBLE PRECISION,"
    " unit VARCHAR(16) NOT NULL,"
    " colour VARCHAR(16) NOT NULL,"
    " pass INTEGER NOT NULL,"
    " PRIMARY KEY (record_uid, step, item))",
    "UPDATE schema_version SET version = 2",
};

const QString kColumns = QStringLiteral(
    "id, recorded_at, command, fingerprint, fingerprint_after, blank, label, model, device_code, variant, "
    "hardware_revision, spare, cells, digest");

RecordStore::Entry EntryOf(const QSqlQuery& q) {
  RecordRow row;
  row.id = q.value(0).toLongLong();
  row.time = q.value(1).toString();
  row.command = q.value(2).toString();
  row.fingerprint = q.value(3).toString();
  row.fingerprintAfter = q.value(4).toString();
  row.blank = q.value(5).toLongLong();
  row.label = q.value(6).toString();
  row.model = q.value(7).toString();
  row.deviceCode = q.value(8).toLongLong();
  row.variant = q.value(9).toLongLong();
  row.revision = q.value(10).toLongLong();
  row.spare = q.value(11).toLongLong();
  row.cells = q.value(12).toString();
  row.digest = q.value(13).toString();
  RecordStore::Entry e;
  e.id = row.id;
  e.row = row;
  QString why;
  e.record = DecodeRecord(row, &why);
  if (!e.record) e.damage = why;
  return e;
}

// postgresql://user[:password]@host[:port]/database[?host=/socket/folder]
bool OpenServer(QSqlDatabase& db, const QString& location, QString* error) {
  const QUrl url(location);
  const QString name = url.path().mid(1);
  if (!url.isValid() || name.isEmpty()) {
    if (error) *error = QStringLiteral("not an address of the form postgresql://user@host/database");
    return false;
  }
  QString host = url.host();
  const QUrlQuery query(url);
  if (query.hasQueryItem(QStringLiteral("host"))) host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
  db.setHostName(host);
  if (url.port() > 0) db.setPort(url.port());
  db.setDatabaseName(name);
  db.setUserName(url.userName(QUrl::FullyDecoded));
  db.setPassword(url.password(QUrl::FullyDecoded));
  // A station must not hang on a server that does not answer.
  db.setConnectOptions(QStringLiteral("connect_timeout=5"));
  if (db.open()) return true;
  if (error) *error = SqlReason(db.lastError());
  return false;
}

// The store file and the journal files SQLite keeps beside it: each absent
// or a regular file, never a link.
QString RefusedPath(const QString& path) {
  for (const QString& p : {path, path + QStringLiteral("-journal"), path + QStringLiteral("-wal"),
                           path + QStringLiteral("-shm")}) {
    const QFileInfo info(p);
    if (info.isSymLink()) return QStringLiteral("%1 is a symbolic link; the record store is not reached through one").arg(p);
    if (info.exists() && !info.isFile()) return QStringLiteral("%1 is not a regular file").arg(p);
  }
  return {};
}

} // namespace

bool RecordStore::IsServerUrl(const QString& location) {
  return location.startsWith(QLatin1String("postgresql://")) || location.startsWith(QLatin1String("postgres://"));
}

QString RecordStore::OutboxLocation() {
  const QString over = qEnvironmentVariable("PLANOVIX_RECORDS_OUTBOX");
  if (!over.isEmpty()) return over;
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/PLANOVIX/records-outbox.sqlite");
}

QString RecordStore::DefaultLocation() {
  const QString over = qEnvironmentVariable("PLANOVIX_RECORDS");
  if (!over.isEmpty()) return over;
  // The program and the command-line tool share one store whatever their
  // application names.
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/PLANOVIX/records.sqlite");
}

RecordStore::RecordStore(QString location, QString connection, Limits limits)
    : location_(std::move(location)), connection_(std::move(connection)), limits_(limits) {}

RecordStore::~RecordStore() {
  {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (db.isOpen()) db.close();
  }
  QSqlDatabase::removeDatabase(connection_);
}

std::unique_ptr<RecordStore> RecordStore::Open(const QString& location, QString* error, Limits limits) {
  auto fail = [&](const QString& why) -> std::unique_ptr<RecordStore> {
    if (error) *error = QStringLiteral("record store %1: %2").arg(location, why);
    return nullptr;
  };
  if (location.isEmpty()) return fail(QStringLiteral("no location"));
  const QString connection = QStringLiteral("planovix-records-%1").arg(++gConnections);
  if (IsServerUrl(location)) {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
      return fail(QStringLiteral("Qt's PostgreSQL driver is missing (Debian package libqt6sql6-psql)"));
    std::unique_ptr<RecordStore> store(new RecordStore(location, connection, limits));
    QString why;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
      if (!OpenServer(db, location, &why)) return fail(why);
    }
    if (!store->prepare(&why)) return fail(why);
    return store;
  }
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
    return fail(QStringLiteral("Qt's SQLite driver is missing (Debian package libqt6sql6-sqlite)"));
  const QFileInfo info(location);
  if (!QDir().mkpath(info.absolutePath())) return fail(QStringLiteral("cannot create the folder %1").arg(info.absolutePath()));
  if (const QString why = RefusedPath(location); !why.isEmpty()) return fail(why);

  std::unique_ptr<RecordStore> store(new RecordStore(location, connection, limits));
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(location);
    // Another tool writing at the same moment is waited for, not failed.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    if (!db.open()) return fail(SqlReason(db.lastError()));
  }
  QString why;
  if (!store->prepare(&why)) return fail(why);
  return store;
}

bool RecordStore::prepare(QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  // A damaged or foreign file fails at its first statement: the schema probe
  // below, or the first step of the migration.
  const QStringList tables = db.tables();
  int version = 0;
  if (tables.contains(QStringLiteral("schema_version"))) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT version FROM schema_version")) || !q.next()) {
      if (error) *error = QStringLiteral("its schema version cannot be read: %1").arg(SqlReason(q.lastError()));
      return false;
    }
    version = q.value(0).toInt();
  } else if (!tables.isEmpty()) {
    if (error) *error = QStringLiteral("the file is a database, but not a record store");
    return false;
  }
  if (version > kSchemaVersion) {
    if (error)
      *error = QStringLiteral("schema version %1 was made by a newer version of the program (this one knows %2)")
                   .arg(version)
                   .arg(kSchemaVersion);
    return false;
  }
  if (version < kSchemaVersion && !migrate(version, error)) return false;
  return importJsonHistory(error);
}

bool RecordStore::migrate(int from, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  if (!BeginWrite(db, error)) return false;
  // Another tool may have made the schema while this one waited for the lock.
  if (db.tables().contains(QStringLiteral("schema_version"))) {
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SELECT version FROM schema_version")) && q.next()) from = q.value(0).toInt();
  }
  // One step per version; each brings the schema to the next.
  bool ok = true;
  if (from < 1)
    for (const char* sql : kSchema1)
      if (!(ok = Exec(db, QString::fromLatin1(sql), {}, error))) break;
  if (ok && from < 2)
    for (const char* sql : kSchema2)
      if (!(ok = Exec(db, QString::fromLatin1(sql), {}, error))) break;
  if (ok && !db.commit()) {
    if (error) *error = SqlReason(db.lastError());
    ok = false;
  }
  if (!ok) db.rollback();
  return ok;
}

bool RecordStore::importJsonHistory(QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QSqlQuery done;
  if (!Exec(db, QStringLiteral("SELECT value FROM meta WHERE name = ?"), {QStringLiteral("history_import")}, error, &done))
    return false;
  if (done.next()) return true;

  // Once, in one transaction: every entry of the old history, oldest first,
  // and the note that says it is done. The files stay where they are.
  const QString root = JsonHistoryRoot();
  if (!BeginWrite(db, error)) return false;
  // Asked again under the lock: another tool may have imported meanwhile.
  QSqlQuery again;
  if (!Exec(db, QStringLiteral("SELECT value FROM meta WHERE name = ?"), {QStringLiteral("history_import")}, error,
            &again)) {
    db.rollback();
    return false;
  }
  if (again.next()) {
    again.finish();
    return db.commit();
  }
  int imported = 0, skipped = 0;
  bool ok = true;
  for (const QString& path : JsonHistoryFiles(root)) {
    QByteArray bytes;
    std::optional<WriteRecord> r;
    if (ReadInputFile(path, 1 << 20, &bytes)) r = ParseJsonHistoryEntry(bytes);
    if (!r) {
      ++skipped;
      continue;
    }
    if (!(ok = insert(*r, error))) break;
    ++imported;
  }
  if (ok)
    ok = Exec(db, QStringLiteral("INSERT INTO meta (name, value) VALUES (?, ?)"),
              {QStringLiteral("history_import"),
               QStringLiteral("%1 entries imported, %2 files skipped, from %3").arg(imported).arg(skipped).arg(root)},
              error);
  if (ok && !db.commit()) {
    if (error) *error = SqlReason(db.lastError());
    ok = false;
  }
  if (!ok) db.rollback();
  return ok;
}

bool RecordStore::insert(WriteRecord& r, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QSqlQuery next;
  if (!Exec(db, QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM write_records"), {}, error, &next)) return false;
  if (!next.next()) {
    if (error) *error = QStringLiteral("no next entry number");
    return false;
  }
  r.id = next.value(0).toLongLong();
  if (!r.time.isValid()) r.time = QDateTime::currentDateTimeUtc();
  r.time = r.time.toUTC();
  const RecordRow row = EncodeRecord(r);
  return Exec(db,
              QStringLiteral("INSERT INTO write_records (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(kColumns),
              {row.id, row.time, row.command, row.fingerprint, row.fingerprintAfter, row.blank, row.label, row.model, row.deviceCode,
               row.variant, row.revision, row.spare, row.cells, row.digest},
              error);
}

bool RecordStore::trim(const WriteRecord& r, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QSqlQuery cut;
  // A unit's entries beyond its limit (entries without a fingerprint, from
  // the old history, count only towards the total).
  if (!r.fingerprint.isEmpty()) {
    if (!Exec(db,
              QStringLiteral("SELECT id FROM write_records WHERE fingerprint = ? AND label = ? ORDER BY id DESC "
                             "LIMIT 1 OFFSET ?"),
              {r.fingerprint, CleanLabel(r.label), limits_.perUnit}, error, &cut))
      return false;
    if (cut.next() &&
        !Exec(db, QStringLiteral("DELETE FROM write_records WHERE fingerprint = ? AND label = ? AND id <= ?"),
              {r.fingerprint, CleanLabel(r.label), cut.value(0).toLongLong()}, error))
      return false;
  }
  QSqlQuery all;
  if (!Exec(db, QStringLiteral("SELECT id FROM write_records ORDER BY id DESC LIMIT 1 OFFSET ?"), {limits_.total}, error, &all))
    return false;
  if (all.next() && !Exec(db, QStringLiteral("DELETE FROM write_records WHERE id <= ?"), {all.value(0).toLongLong()}, error))
    return false;
  return true;
}

bool RecordStore::add(WriteRecord& record, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  if (!BeginWrite(db, error)) return false;
  bool ok = insert(record, error) && trim(record, error);
  // The commit is where a full disk shows.
  if (ok && !db.commit()) {
    if (error) *error = SqlReason(db.lastError());
    ok = false;
  }
  if (!ok) {
    db.rollback();
    record.id = 0;
  }
  return ok;
}

std::vector<RecordStore::Entry> RecordStore::entries(const std::optional<QString>& fingerprint,
                                                     const std::optional<QString>& label, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QString sql = QStringLiteral("SELECT %1 FROM write_records").arg(kColumns);
  QVariantList values;
  if (fingerprint) {
    // A unit's entries are those saved from it, and those of writes that
    // gave it the fingerprint it has now.
    sql += QStringLiteral(" WHERE (fingerprint = ? OR fingerprint_after = ?)");
    values << *fingerprint << *fingerprint;
    if (label) {
      sql += QStringLiteral(" AND label = ?");
      values << *label;
    }
  }
  sql += QStringLiteral(" ORDER BY id DESC");
  std::vector<Entry> out;
  QSqlQuery q;
  if (!Exec(db, sql, values, error, &q)) return out;
  while (q.next()) out.push_back(EntryOf(q));
  return out;
}

std::optional<RecordStore::Entry> RecordStore::entry(qint64 id, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QSqlQuery q;
  if (!Exec(db, QStringLiteral("SELECT %1 FROM write_records WHERE id = ?").arg(kColumns), {id}, error, &q))
    return std::nullopt;
  if (!q.next()) return std::nullopt;
  return EntryOf(q);
}

bool RecordStore::setFingerprintAfter(qint64 id, const QString& fingerprint, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  if (!BeginWrite(db, error)) return false;
  std::optional<Entry> e = entry(id, error);
  bool ok = e && e->record;
  if (e && !e->record && error) *error = e->damage;
  if (ok) {
    e->record->fingerprintAfter = fingerprint == e->record->fingerprint ? QString() : fingerprint;
    const RecordRow row = EncodeRecord(*e->record);
    ok = Exec(db, QStringLiteral("UPDATE write_records SET fingerprint_after = ?, digest = ? WHERE id = ?"),
              {row.fingerprintAfter, row.digest, id}, error);
  }
  if (ok && !db.commit()) {
    if (error) *error = SqlReason(db.lastError());
    ok = false;
  }
  if (!ok) db.rollback();
  return ok;
}

QString RecordStore::unitLabel(const QString& fingerprint) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QSqlQuery q;
  if (!Exec(db, QStringLiteral("SELECT label FROM unit_labels WHERE fingerprint = ?"), {fingerprint}, nullptr, &q) ||
      !q.next())
    return {};
  return CleanLabel(q.value(0).toString());
}

bool RecordStore::setUnitLabel(const QString& fingerprint, const QString& label, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  if (!BeginWrite(db, error)) return false;
  bool ok = Exec(db, QStringLiteral("DELETE FROM unit_labels WHERE fingerprint = ?"), {fingerprint}, error) &&
            Exec(db, QStringLiteral("INSERT INTO unit_labels (fingerprint, label) VALUES (?, ?)"),
                 {fingerprint, CleanLabel(label)}, error);
  if (ok && !db.commit()) {
    if (error) *error = SqlReason(db.lastError());
    ok = false;
  }
  if (!ok) db.rollback();
  return ok;
}

QString RecordStore::importNote() {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QSqlQuery q;
  if (!Exec(db, QStringLiteral("SELECT value FROM meta WHERE name = ?"), {QStringLiteral("history_import")}, nullptr, &q) ||
      !q.next())
    return {};
  return q.value(0).toString();
}

} // namespace pv
