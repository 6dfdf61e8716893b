\echo Use "ALTER EXTENSION lumerispgrangeoperators UPDATE TO '3.0'" to load this file. \quit

-- 3.0 is the version that restored build databases install; its objects
-- are those of 2.0.
