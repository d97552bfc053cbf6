-- After `zentavo-banca init`, run as zentavo_owner in the database zentavo
-- (psql -U zentavo_owner -d zentavo -f ...): the front ends' rights on the schemas init made
-- (rulet: the sales database, castaluz: the accounting database, zentavo: what both use).
-- Tables and functions a later init adds get the same rights by default.
GRANT USAGE ON SCHEMA zentavo, rulet, castaluz TO zentavo_frontend;
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA zentavo, rulet, castaluz TO zentavo_frontend;
GRANT USAGE ON ALL SEQUENCES IN SCHEMA zentavo, rulet, castaluz TO zentavo_frontend;
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA zentavo, rulet, castaluz TO zentavo_frontend;
ALTER DEFAULT PRIVILEGES FOR ROLE zentavo_owner IN SCHEMA zentavo, rulet, castaluz
    GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO zentavo_frontend;
ALTER DEFAULT PRIVILEGES FOR ROLE zentavo_owner IN SCHEMA zentavo, rulet, castaluz
    GRANT USAGE ON SEQUENCES TO zentavo_frontend;
ALTER DEFAULT PRIVILEGES FOR ROLE zentavo_owner IN SCHEMA zentavo, rulet, castaluz
    GRANT EXECUTE ON FUNCTIONS TO zentavo_frontend;
