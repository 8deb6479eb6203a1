-- Tallyrook database schema.
--
-- Runs at the first connection of every process, against new files and against
-- files written by any earlier release. It therefore only creates what is
-- missing and never alters a table: columns that older files lack are added by
-- the migrations in db_manager, which run right after this script.
--
-- Indexes are left to those migrations as well. Some indexed columns
-- (invoices.status, invoices.customer_id) are absent from old files, and the
-- unique invoice-number index needs the duplicate numbers of old files renamed
-- first; an index statement here would make the whole script fail on such a file.
--
-- AUTOINCREMENT keeps ids from ever being reused: the inventory history keeps
-- the ids of deleted products, and a new product must not inherit that history.
-- Timestamps are UTC text "YYYY-MM-DD HH:MM:SS" (CURRENT_TIMESTAMP gives that form).

CREATE TABLE IF NOT EXISTS products (
    id            INTEGER PRIMARY KEY AUTOINCREMENT,
    product_name  TEXT NOT NULL,
    category      TEXT,
    buying_price  REAL,
    selling_price REAL,
    quantity      INTEGER,
    created_at    TEXT DEFAULT CURRENT_TIMESTAMP,
    is_archived   INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS customers (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    name        TEXT NOT NULL,
    phone       TEXT,
    email       TEXT,
    address     TEXT,
    notes       TEXT,
    is_archived INTEGER NOT NULL DEFAULT 0,
    created_at  TEXT,
    updated_at  TEXT
);

CREATE TABLE IF NOT EXISTS invoices (
    id               INTEGER PRIMARY KEY AUTOINCREMENT,
    invoice_number   TEXT,
    customer_name    TEXT,
    customer_phone   TEXT,
    customer_address TEXT,
    total_amount     REAL,
    created_at       TEXT DEFAULT CURRENT_TIMESTAMP,
    customer_id      INTEGER REFERENCES customers(id),
    delivery_charge  REAL NOT NULL DEFAULT 0,
    status           TEXT NOT NULL DEFAULT 'ACTIVE' CHECK (status IN ('ACTIVE', 'VOIDED')),
    voided_at        TEXT,
    void_reason      TEXT
);

CREATE TABLE IF NOT EXISTS invoice_items (
    id         INTEGER PRIMARY KEY AUTOINCREMENT,
    invoice_id INTEGER REFERENCES invoices(id),
    product_id INTEGER REFERENCES products(id),
    quantity   INTEGER,
    unit_price REAL,
    unit_cost  REAL NOT NULL DEFAULT 0,
    subtotal   REAL
);

CREATE TABLE IF NOT EXISTS sales (
    id            INTEGER PRIMARY KEY AUTOINCREMENT,
    product_id    INTEGER REFERENCES products(id),
    quantity_sold INTEGER,
    total_price   REAL,
    sold_at       TEXT DEFAULT CURRENT_TIMESTAMP,
    invoice_id    INTEGER REFERENCES invoices(id)
);

-- product_id deliberately has no reference: a row outlives its product, and the
-- row recording a deletion is written after the product is gone.
CREATE TABLE IF NOT EXISTS inventory_history (
    id            INTEGER PRIMARY KEY AUTOINCREMENT,
    product_id    INTEGER,
    product_name  TEXT,
    old_quantity  INTEGER,
    new_quantity  INTEGER,
    change_amount INTEGER,
    change_type   TEXT,
    reference_id  TEXT,
    notes         TEXT,
    created_at    TEXT
);
