// Placeholder until this library's first classes land.
namespace calib3_module_views {
int placeholder = 0;
}
