-- A house's PostgreSQL database for zentavo-banca, run by a superuser (psql -d postgres -f ...).
-- zentavo_owner owns the database and its schemas: `zentavo-banca init` runs as it, and nothing
-- else. zentavo_frontend is what the front ends log in as: rows only, no DDL.
-- Give each role its password afterwards with psql's \password (sent hashed, never in clear).
CREATE ROLE zentavo_owner LOGIN;
CREATE ROLE zentavo_frontend LOGIN;
CREATE DATABASE zentavo OWNER zentavo_owner ENCODING 'UTF8' TEMPLATE template0;
REVOKE ALL ON DATABASE zentavo FROM PUBLIC;
GRANT CONNECT ON DATABASE zentavo TO zentavo_frontend;
