// Placeholder until this library's first classes land.
namespace calib3_module_exchange {
int placeholder = 0;
}
