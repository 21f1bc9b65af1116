// JetCopy FILE.mdb COPY.sqlite: copies every user table of a Jet file into
// a SQLite file for the Jet connector. It runs as a program of its own
// because mdbtools writes its diagnostics to the process's standard error and
// may stop on a damaged file: the connector gives them to the working log and
// stays up whatever the file holds.
//
// The copy is checked against the file's own bookkeeping, so that a damaged
// file is refused instead of read in part: the file must hold whole pages,
// the catalogue must give as many objects as its table definition counts and
// no table definition past the end of the file, every user table's definition
// must be readable and give as many rows as it declares, and no page that is
// read may lie past the end of the file. Exit status 0: the copy is complete.
// Exit status 2: the file is refused; the reason is the one line written to
// the standard output. Everything mdbtools writes goes to the standard error.
#include <fcntl.h>
#include <glib.h>
#include <mdbtools.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRefused = 2;

// Room for one value: memos longer than the host's buffer are kept whole so
// that reading them is refused rather than cut.
constexpr std::size_t kBindSize = 1 << 20;

struct TRefusal {
  std::string Reason;
};

[[noreturn]] void Refuse(const std::string& reason) { throw TRefusal{reason}; }

// The file as mdbtools reads it, page by page: a read that the file cannot
// fill (a page past its end) is recorded, since mdbtools itself only warns
// and goes on with a page of zeros.
struct TPageFile {
  int Fd = -1;
  off_t Position = 0;
  off_t Size = 0;
  off_t FirstMissing = -1;  // offset of the first read past the end
};

ssize_t PageFileRead(void* cookie, char* buffer, std::size_t size) {
  auto* f = static_cast<TPageFile*>(cookie);
  const ssize_t n = ::pread(f->Fd, buffer, size, f->Position);
  if (n < 0) return -1;
  if (static_cast<std::size_t>(n) < size && f->FirstMissing < 0) f->FirstMissing = f->Position;
  f->Position += n;
  return n;
}

int PageFileSeek(void* cookie, off64_t* offset, int whence) {
  auto* f = static_cast<TPageFile*>(cookie);
  const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->Position : f->Size;
  if (base + *offset < 0) return -1;
  f->Position = base + *offset;
  *offset = f->Position;
  return 0;
}

int PageFileClose(void* cookie) {
  auto* f = static_cast<TPageFile*>(cookie);
  ::close(f->Fd);
  f->Fd = -1;
  return 0;
}

struct TMdbCloser {
  void operator()(MdbHandle* h) const { mdb_close(h); }
};
struct TTableCloser {
  void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};
struct TSqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct TStatementFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using TTable = std::unique_ptr<MdbTableDef, TTableCloser>;

// The declared type of each Jet column type in the copy; the connector reads
// the types back from these names.
const char* DeclaredType(int jetType) {
  switch (jetType) {
    case MDB_BOOL: return "BOOLEAN";
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT: return "INTEGER";
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC: return "FLOAT";
    case MDB_DATETIME: return "DATETIME";
    case MDB_TEXT: return "TEXT";
    case MDB_MEMO: return "MEMO";
    case MDB_OLE: return "IMAGE";
    default: return "NONE";
  }
}

std::string QuotedName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string text = error ? error : "SQLite";
    sqlite3_free(error);
    Refuse(text);
  }
}

// A date-time is the Jet double itself (days since 30 December 1899, the
// suite's own count): read from the row, never through a text form.
bool RawDouble(MdbHandle* mdb, const MdbColumn* col, double& out) {
  if (col->cur_value_len != 8 || col->cur_value_start < 0 ||
      col->cur_value_start + 8 > static_cast<int>(MDB_PGSIZE))
    return false;
  std::memcpy(&out, mdb->pg_buf + col->cur_value_start, 8);
  return true;
}

class TJetCopy {
 public:
  TJetCopy(const char* path, const char* copyPath) : path_(path) {
    struct stat st {};
    if (::stat(path, &st) != 0)
      Refuse(std::string("cannot read the file: ") + std::strerror(errno));
    mdb_.reset(mdb_open(path, MDB_NOFLAGS));
    if (!mdb_) Refuse("not a Jet database");
    const auto pageSize = static_cast<off_t>(mdb_->fmt->pg_size);
    if (st.st_size % pageSize != 0)
      Refuse("the file ends inside page " + std::to_string(st.st_size / pageSize) + " (" +
             std::to_string(st.st_size) + " bytes, pages of " + std::to_string(pageSize) + ")");
    ReadThroughPageFile(st.st_size);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open(copyPath, &db);
    copy_.reset(db);
    if (rc != SQLITE_OK) Refuse(db ? sqlite3_errmsg(db) : "SQLite");
  }

  void Run() {
    ReadCatalogue();
    mdb_set_bind_size(mdb_.get(), kBindSize);
    // The copy is a temporary file: a run that stops leaves no journal.
    Exec(copy_.get(), "PRAGMA journal_mode = OFF");
    Exec(copy_.get(), "BEGIN");
    for (unsigned i = 0; i < mdb_->num_catalog; ++i) {
      auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb_->catalog, i));
      if (entry->object_type != MDB_TABLE || !mdb_is_user_table(entry)) continue;
      // System tables are the "MSys" ones, with that case.
      if (std::strncmp(entry->object_name, "MSys", 4) == 0) continue;
      CopyTable(entry);
    }
    Exec(copy_.get(), "COMMIT");
    CheckPages();
  }

 private:
  void ReadThroughPageFile(off_t size) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Refuse(std::string("cannot read the file: ") + std::strerror(errno));
    pages_.Fd = fd;
    pages_.Size = size;
    FILE* stream = fopencookie(&pages_, "r", {PageFileRead, nullptr, PageFileSeek, PageFileClose});
    if (!stream) {
      ::close(fd);
      Refuse("cannot read the file");
    }
    // Unbuffered, so that each read is the page mdbtools asks for and no
    // read-ahead runs into the end of the file.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    std::fclose(mdb_->f->stream);
    mdb_->f->stream = stream;
  }

  // Every object of the catalogue table, counted against its definition.
  void ReadCatalogue() {
    MdbCatalogEntry objects{};
    objects.mdb = mdb_.get();
    objects.object_type = MDB_TABLE;
    objects.table_pg = 2;  // the catalogue's definition page in every Jet file
    std::strcpy(objects.object_name, "MSysObjects");
    TTable table(mdb_read_table(&objects));
    if (!table || !mdb_read_catalog(mdb_.get(), MDB_ANY)) Refuse("the catalogue cannot be read");
    CheckPages();
    if (mdb_->num_catalog != table->num_rows)
      Refuse("the catalogue lists " + std::to_string(mdb_->num_catalog) + " of its " +
             std::to_string(table->num_rows) + " objects");
    // A table of the catalogue, system tables included, whose definition
    // lies past the end shows a file cut short.
    const auto pages = static_cast<unsigned long>(pages_.Size / mdb_->fmt->pg_size);
    for (unsigned i = 0; i < mdb_->num_catalog; ++i) {
      auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb_->catalog, i));
      if (entry->object_type == MDB_TABLE && entry->table_pg >= pages)
        Refuse("the definition of table " + std::string(entry->object_name) + " (page " +
               std::to_string(entry->table_pg) + ") lies past the end of the file (" +
               std::to_string(pages) + " pages)");
    }
  }

  void CopyTable(MdbCatalogEntry* entry) {
    const std::string name = entry->object_name;
    TTable table(mdb_read_table(entry));
    if (!table)
      Refuse("the definition of table " + name + " (page " + std::to_string(entry->table_pg) +
             ") cannot be read");
    mdb_read_columns(table.get());
    std::string create = "CREATE TABLE " + QuotedName(name) + " (";
    std::string insert = "INSERT INTO " + QuotedName(name) + " VALUES (";
    std::vector<std::vector<char>> buffers(table->num_cols);
    std::vector<int> lengths(table->num_cols);
    for (unsigned c = 0; c < table->num_cols; ++c) {
      auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
      create += (c ? ", " : "") + QuotedName(col->name) + " " + DeclaredType(col->col_type);
      insert += c ? ", ?" : "?";
      buffers[c].assign(kBindSize, '\0');
      mdb_bind_column(table.get(), static_cast<int>(c + 1), buffers[c].data(), &lengths[c]);
    }
    Exec(copy_.get(), create + ")");
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(copy_.get(), (insert + ")").c_str(), -1, &raw, nullptr) != SQLITE_OK)
      Refuse(sqlite3_errmsg(copy_.get()));
    std::unique_ptr<sqlite3_stmt, TStatementFinalizer> statement(raw);
    unsigned rows = 0;
    mdb_rewind_table(table.get());
    while (mdb_fetch_row(table.get())) {
      sqlite3_reset(raw);
      for (unsigned c = 0; c < table->num_cols; ++c)
        BindValue(raw, static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c)), c, buffers[c],
                  lengths[c]);
      if (sqlite3_step(raw) != SQLITE_DONE) Refuse(sqlite3_errmsg(copy_.get()));
      ++rows;
    }
    CheckPages();
    if (rows != table->num_rows)
      Refuse("table " + name + " gives " + std::to_string(rows) + " of the " +
             std::to_string(table->num_rows) + " rows of its definition");
  }

  void BindValue(sqlite3_stmt* raw, const MdbColumn* col, unsigned c,
                 const std::vector<char>& buffer, int length) {
    const int p = static_cast<int>(c + 1);
    const std::string declared = DeclaredType(col->col_type);
    const bool null = col->col_type != MDB_BOOL && col->cur_value_len == 0;
    double d = 0;
    if (null || declared == "IMAGE" || declared == "NONE") sqlite3_bind_null(raw, p);
    else if (declared == "DATETIME" && RawDouble(mdb_.get(), col, d))
      sqlite3_bind_double(raw, p, d);
    else if (declared == "INTEGER" || declared == "BOOLEAN")
      sqlite3_bind_int64(raw, p, std::strtoll(buffer.data(), nullptr, 10));
    else if (declared == "FLOAT") sqlite3_bind_double(raw, p, std::strtod(buffer.data(), nullptr));
    else sqlite3_bind_text(raw, p, buffer.data(), length, SQLITE_TRANSIENT);
  }

  void CheckPages() const {
    if (pages_.FirstMissing < 0) return;
    const auto pageSize = static_cast<off_t>(mdb_->fmt->pg_size);
    Refuse("page " + std::to_string(pages_.FirstMissing / pageSize) +
           " lies past the end of the file (" + std::to_string(pages_.Size / pageSize) + " pages)");
  }

  std::string path_;
  TPageFile pages_;
  std::unique_ptr<MdbHandle, TMdbCloser> mdb_;
  std::unique_ptr<sqlite3, TSqliteCloser> copy_;
};

// mdbtools may loop on a damaged file, some loops allocating without end:
// limits far above what a copy needs (one row's buffers of at most 255
// columns, the pages mdbtools holds; a minute and ten seconds a megabyte)
// end such a run with a signal instead of exhausting the machine or keeping
// the host waiting.
void LimitResources(const char* path) {
  struct stat st {};
  const rlim_t megabytes = ::stat(path, &st) == 0 ? static_cast<rlim_t>(st.st_size >> 20) : 0;
  const rlimit cpu{60 + 10 * megabytes, 60 + 10 * megabytes};
#ifndef LUMI_SANITIZED_BUILD
  const rlimit memory{rlim_t{1} << 30, rlim_t{1} << 30};
  ::setrlimit(RLIMIT_AS, &memory);
#endif
  ::setrlimit(RLIMIT_CPU, &cpu);
}

}  // namespace

#ifdef LUMI_SANITIZED_BUILD
// AddressSanitizer reserves far more address space than the limit above
// allows; under it the sanitizer's own resident-memory limit ends such a run.
extern "C" const char* __asan_default_options() { return "hard_rss_limit_mb=1024"; }
#endif

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: JetCopy FILE.mdb COPY.sqlite\n", stderr);
    return 1;
  }
  LimitResources(argv[1]);
  // mdbtools writes to the standard output as well: that goes with its
  // diagnostics, and the output keeps the reason alone.
  FILE* reasonOut = fdopen(::dup(1), "w");
  ::dup2(2, 1);
  std::string reason;
  try {
    TJetCopy copy(argv[1], argv[2]);
    copy.Run();
    return 0;
  } catch (const TRefusal& r) {
    reason = r.Reason;
  } catch (const std::exception& e) {
    reason = e.what();
  }
  if (reasonOut) std::fprintf(reasonOut, "%s\n", reason.c_str());
  return kRefused;
}
