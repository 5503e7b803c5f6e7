/* x^y from the extended logarithm; see pow_from_log.c for its range and
   its error. */
#ifndef POW_FROM_LOG_H
#define POW_FROM_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

double pow_from_log(double x, double y);

#ifdef __cplusplus
}
#endif

#endif
